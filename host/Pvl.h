#ifndef VARN_PVL_H
#define VARN_PVL_H

#include "PvlObject.h"

namespace Varn {

/**
 * A whole label: the unnamed top-level object ("Root") that holds the label's
 * keywords, groups and objects. Reading and writing label text: PvlReader,
 * PvlWriter.
 */
class Pvl : public PvlObject {
 public:
  Pvl() : PvlObject("Root") {}
};

}  // namespace Varn

#endif
