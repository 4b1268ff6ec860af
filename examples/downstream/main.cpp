// polar_point LABEL LATITUDE LONGITUDE: projects one point through the
// projection the label names, with the installed host library and plug-ins.
#include <cstdio>
#include <cstdlib>

#include "ProjectionFactory.h"
#include "PvlReader.h"
#include "vException.h"

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: polar_point LABEL LATITUDE LONGITUDE\n");
    return 2;
  }
  try {
    Varn::Pvl label = Varn::PvlReader::FromFile(argv[1]);
    auto projection = Varn::ProjectionFactory::Create(label, false);
    projection->SetGround(Varn::vString(argv[2]).ToDouble(), Varn::vString(argv[3]).ToDouble());
    std::printf("%s %s: %.3f %.3f\n", projection->Name().c_str(), projection->Version().c_str(),
                projection->XCoord(), projection->YCoord());
    return 0;
  } catch (const Varn::vException &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
