"""Labels, groups and keywords: reading, item access, assignment, text and pickling."""

import pickle

import pytest

import varn

NESTED = """
Object = DataCube
  Group = Dimensions
    Samples = 10
  End_Group
  Object = Inner
    Group = Mapping
      ProjectionName = PolarStereographic
      EquatorialRadius = 3396190.0 <meters>
      Radii = (3396190.0 <meters>, 3376200.0 <meters>)
      Comment = "a polar map, north"
    End_Group
  End_Object
End_Object
Group = Extra
  ProjectionName = Other
End_Group
End
"""


def test_item_access_reads_first_values_and_searches_objects():
    label = varn.parse_label(NESTED)
    assert "mapping" in label and "Nothing" not in label
    # The label's own groups first, then depth first through its objects.
    group = label["MAPPING"]
    assert group["projectionname"] == "PolarStereographic"
    assert group["Radii"] == "3396190.0"
    assert group["Comment"] == "a polar map, north"
    assert [g.name for g in label.groups()] == ["Extra", "Dimensions", "Mapping"]
    assert list(group) == group.keys() == ["ProjectionName", "EquatorialRadius", "Radii", "Comment"]
    assert len(group) == 4
    with pytest.raises(KeyError, match=r"\[Nothing\]"):
        label["Nothing"]
    with pytest.raises(KeyError, match=r"\[CenterLatitude\] in group \[Mapping\]"):
        group["CenterLatitude"]


def test_keyword_gives_all_values_and_units():
    group = varn.parse_label(NESTED)["Mapping"]
    radii = group.keyword("radii")
    assert radii.name == "Radii"
    assert radii.values == ("3396190.0", "3376200.0") and radii.units == ("meters", "meters")
    assert len(radii) == 2 and radii[-1] == "3376200.0" and radii.unit(1) == "meters"
    assert radii.to_float(1) == 3376200.0
    with pytest.raises(IndexError):
        radii[2]
    with pytest.raises(varn.LabelError, match=r"\[a polar map, north\]"):
        group.keyword("Comment").to_float()
    assert str(radii) == "Radii = (3396190.0 <meters>, 3376200.0 <meters>)"


def test_assignment_sets_one_value_and_changes_the_label():
    label = varn.parse_label(NESTED)
    label["Mapping"]["Radii"] = "-71"
    assert label["Mapping"].keyword("Radii").values == ("-71",)
    assert label["Mapping"].keyword("Radii").units == ("",)
    # Numbers as text: integers in their digits, floats read back exactly.
    cases = [
        (-71, "-71"),
        (71.25, "71.25"),
        (0.1, "0.1"),
        (1e300, "1e+300"),
        (2**70, str(2**70)),
    ]
    for value, text in cases:
        label["Mapping"]["CenterLatitude"] = value
        assert label["Mapping"]["CenterLatitude"] == text
        assert float(label["Mapping"]["CenterLatitude"]) == value
    # A new keyword goes last; a Keyword sets values and units.
    label["Mapping"]["EquatorialRadius"] = varn.Keyword("EquatorialRadius", [3396000.0], "km")
    assert label["Mapping"].keyword("EquatorialRadius") == varn.Keyword(
        "EquatorialRadius", ["3396000.0"], ["km"]
    )
    assert label["Mapping"].keys()[-1] == "CenterLatitude"
    del label["Mapping"]["comment"]
    assert "Comment" not in label["Mapping"]
    with pytest.raises(KeyError):
        del label["Mapping"]["Comment"]


@pytest.mark.parametrize(
    "value, error",
    [
        (True, TypeError),
        (float("nan"), varn.LabelError),
        (float("inf"), varn.LabelError),
        (1j, TypeError),
        (None, TypeError),
        ("both \" and '", varn.LabelError),
    ],
)
def test_assignment_refuses_values_it_cannot_write(value, error):
    group = varn.parse_label(NESTED)["Mapping"]
    with pytest.raises(error):
        group["CenterLatitude"] = value
    assert "CenterLatitude" not in group


@pytest.mark.parametrize("name", ["", "Two words", "End_Group", "A=B"])
def test_names_that_cannot_be_written_are_refused(name):
    with pytest.raises(varn.LabelError, match="name"):
        varn.Keyword(name, ["1"])
    with pytest.raises(varn.LabelError):
        varn.parse_label(NESTED)["Mapping"][name] = "1"


def test_groups_refer_into_their_label():
    label = varn.parse_label(NESTED)
    group = label["Mapping"]
    copy = group.copy()
    group["CenterLatitude"] = 71
    assert label["Mapping"]["CenterLatitude"] == "71"
    assert "CenterLatitude" not in copy
    del label  # the group keeps its label alive
    assert group["ProjectionName"] == "PolarStereographic"
    keyword = group.keyword("ProjectionName")
    assert keyword is not group.keyword("ProjectionName")


def test_text_and_pickle_read_back_the_same_label(examples):
    label = varn.read_label(examples / "mars-north.map")
    label["Mapping"]["Note"] = "quoted text, with a comma"
    assert varn.parse_label(str(label)) == label
    assert pickle.loads(pickle.dumps(label)) == label
    assert str(label["Mapping"]).startswith("Group = Mapping\n")
    assert label.copy() == label and label.copy() is not label
    group = varn.Group("Extra")
    group.add(varn.Keyword("A", [1, 2], ["m", "s"]))
    group.add(varn.Keyword("A", "x"))
    assert len(group) == 2 and group["a"] == "1"
    for value in (group, group.keyword("a"), label["Mapping"]):
        again = pickle.loads(pickle.dumps(value))
        assert again == value and type(again) is type(value)
    with pytest.raises(TypeError):
        varn.Keyword("A", b"12")
    assert str(group) == "Group = Extra\n  A = (1 <m>, 2 <s>)\n  A = x\nEnd_Group\n"
