// The stage checker: what it says of small files, line by line, and its summary.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "check/stage_check.h"

namespace {

std::vector<std::string> said(quenlith::check::StageChecker& checker, const std::string& bytes) {
    std::istringstream in(bytes);
    const quenlith::check::Report report = checker.check(in);
    std::vector<std::string> lines;
    for (const auto& finding : report.findings)
        lines.push_back(quenlith::check::formatFinding("s.dat", finding));
    lines.push_back(quenlith::check::formatSummary("s.dat", report));
    return lines;
}

TEST(StageCheck, says_what_becomes_of_each_row) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"the example stage",
         "//test stage\nStageName,Test "
         "Stage\nObject,Sphere,-100,0,30\nObject,Box,120,-40,60,20,60\n",
         {"s.dat: 0 warnings, 2 objects, name \"Test Stage\""}},
        {"too few fields, by kind",
         "Object,Sphere,1,2\nObject,Box,0,0,1,1\nObject,Cone,1\nObject\nStageName\n",
         {"s.dat:1: warning: sphere row has 4 fields, needs 5 (Object,Sphere,X,Y,RADIUS): skipped",
          "s.dat:2: warning: box row has 6 fields, needs 7 (Object,Box,X,Y,WIDTH,HEIGHT,DEPTH): "
          "skipped",
          "s.dat:3: warning: object row has 3 fields, needs 4 (Object,SHAPE,X,Y): skipped",
          "s.dat:4: warning: object row has 1 field, needs 4 (Object,SHAPE,X,Y): skipped",
          "s.dat:5: warning: StageName row has 1 field, needs 2 (StageName,NAME): skipped",
          "s.dat: 5 warnings, 0 objects, no name"}},
        {"unknown kinds and shapes, with the near keyword",
         "Objcet,Sphere,0,0,5\n "
         "Object,Box,0,0,1,1,1\nstagename,x\nComment,here\nObject,Shpere,0,0,5\nObject,Cube,0,0\n,,"
         "\n",
         {"s.dat:1: warning: unknown row kind \"Objcet\": ignored (did you mean Object?)",
          "s.dat:2: warning: unknown row kind \" Object\": ignored (did you mean Object?)",
          "s.dat:3: warning: unknown row kind \"stagename\": ignored (did you mean StageName?)",
          "s.dat:4: warning: unknown row kind \"Comment\": ignored",
          "s.dat:5: warning: unknown shape \"Shpere\": the place is kept, nothing is drawn (did "
          "you mean Sphere?)",
          "s.dat:5: warning: object row has 5 fields: the last 1 is ignored",
          "s.dat:6: warning: unknown shape \"Cube\": the place is kept, nothing is drawn",
          "s.dat:7: warning: row without a kind: ignored",
          "s.dat: 8 warnings, 2 objects, no name"}},
        {"numbers as atoi reads them, negative sizes, extra fields",
         "Object,Sphere, "
         "12,3.5,abc\nObject,Box,1x,,-5,10,-2\nObject,Sphere,0,0,99999999999\nObject,Sphere,0,-0,+"
         "4,7,8\n",
         {"s.dat:1: warning: sphere row: X field \" 12\" has a leading blank: read as 12",
          "s.dat:1: warning: sphere row: Y field \"3.5\" is not a whole number: read as 3",
          "s.dat:1: warning: sphere row: RADIUS field \"abc\" is not a number: read as 0",
          "s.dat:1: warning: zero size (RADIUS 0): nothing is drawn",
          "s.dat:2: warning: box row: X field \"1x\" has text after its number: read as 1",
          "s.dat:2: warning: box row: Y field is empty: read as 0",
          "s.dat:2: warning: negative size (WIDTH -5, DEPTH -2): no mesh is made, nothing is drawn",
          "s.dat:3: warning: sphere row: RADIUS field \"99999999999\" is beyond the 32-bit range: "
          "read as 2147483647",
          "s.dat:4: warning: sphere row has 7 fields: the last 2 are ignored",
          "s.dat: 9 warnings, 4 objects, no name"}},
        {"zero sizes: a sphere or a box with two of them draws nothing, a flat box is drawn",
         "Object,Box,0,0,0,5,0\nObject,Box,0,0,0,5,5\nObject,Sphere,0,0,0\n",
         {"s.dat:1: warning: zero size (WIDTH 0, DEPTH 0): nothing is drawn",
          "s.dat:3: warning: zero size (RADIUS 0): nothing is drawn",
          "s.dat: 2 warnings, 3 objects, no name"}},
        {"names: the last wins, a comma ends one, encodings",
         "StageName,One\nStageName,Two, the "
         "sequel\nStageName,\xC3\xBD\nStageName,\x83\x65\xFF\nStageName,\xE3\x81\x82\xE3\x81\x84\n",
         {"s.dat:2: warning: another StageName row: this one wins over line 1's \"One\"",
          "s.dat:2: warning: the name ends at its first comma: 1 field after it is ignored",
          "s.dat:3: warning: another StageName row: this one wins over line 2's \"Two\"",
          "s.dat:3: warning: the name \"ﾃｽ\" is read as Shift-JIS half-width katakana; if you "
          "meant UTF-8 (\"ý\"), begin "
          "the file with a UTF-8 byte-order mark",
          "s.dat:4: warning: another StageName row: this one wins over line 3's \"ﾃｽ\"",
          "s.dat:4: warning: the name is neither valid Shift-JIS nor valid UTF-8: what is neither "
          "shows as U+FFFD "
          "(\"テ\xEF\xBF\xBD\")",
          "s.dat:5: warning: another StageName row: this one wins over line 4's \"テ\xEF\xBF\xBD\"",
          "s.dat:5: note: the name is valid both as UTF-8 and as Shift-JIS; it is read as UTF-8 "
          "(\"あい\")",
          "s.dat: 7 warnings, 0 objects, name \"あい\""}},
        {"a byte-order mark: noted, the names are UTF-8, columns count the file's bytes",
         "\xEF\xBB\xBFStageName,Caf\xC3\xA9\r \n",
         {"s.dat:1: note: the file begins with a UTF-8 byte-order mark: skipped, and its names are "
          "read as UTF-8",
          "s.dat:1: warning: carriage return at column 19 without a line feed after it: it stays "
          "in the field's text",
          "s.dat: 1 warning, 0 objects, name \"Café\\x0D \""}},
        {"stray bytes and a long line",
         std::string("a\rb,c\nx\0y\n", 10) + "StageName," + std::string(70000, 'n') + "\n",
         {"s.dat:1: warning: carriage return at column 2 without a line feed after it: it stays in "
          "the field's text",
          "s.dat:1: warning: unknown row kind \"a\\x0Db\": ignored",
          "s.dat:2: warning: NUL byte at column 2: the rest of the line is ignored",
          "s.dat:2: warning: unknown row kind \"x\": ignored",
          "s.dat:3: warning: line is 70010 bytes long: read whole, but probably a mistake",
          "s.dat: 5 warnings, 0 objects, name \"" + std::string(70000, 'n') + "\""}},
        {"a line of 64 KiB is not long, one byte more is",
         "/" + std::string(65535, 'c') + "\n/" + std::string(65536, 'c') + "\n",
         {"s.dat:2: warning: line is 65537 bytes long: read whole, but probably a mistake",
          "s.dat: 1 warning, 0 objects, no name"}},
        {"a kind two edits away is suggested, three away is not; DEL is escaped",
         "Objt,Sphere,0,0,5\nObj,Box\na\x7F"
         "b\n",
         {"s.dat:1: warning: unknown row kind \"Objt\": ignored (did you mean Object?)",
          "s.dat:2: warning: unknown row kind \"Obj\": ignored",
          "s.dat:3: warning: unknown row kind \"a\\x7Fb\": ignored",
          "s.dat: 3 warnings, 0 objects, no name"}},
        {"the 32-bit range: 2147483648 is past it, -2147483648 is its end",
         "Object,Sphere,0,0,2147483648\nObject,Sphere,-2147483648,-2147483649,5\n",
         {"s.dat:1: warning: sphere row: RADIUS field \"2147483648\" is beyond the 32-bit range: "
          "read as 2147483647",
          "s.dat:2: warning: sphere row: Y field \"-2147483649\" is beyond the 32-bit range: read "
          "as -2147483648",
          "s.dat:2: warning: the object at (-2147483648, -2147483648) lies wholly outside the "
          "view: nothing of it is seen",
          "s.dat: 3 warnings, 2 objects, no name"}},
        {"a carriage return past a NUL byte is dropped with the rest of the line, unreported",
         std::string("x\0y\rz\n", 6),
         {"s.dat:1: warning: NUL byte at column 2: the rest of the line is ignored",
          "s.dat:1: warning: unknown row kind \"x\": ignored",
          "s.dat: 2 warnings, 0 objects, no name"}},
        {"after a byte-order mark, columns on later lines count from their own start",
         std::string("\xEF\xBB\xBFStageName,A\nx\ry\na\0b\n", 23),
         {"s.dat:1: note: the file begins with a UTF-8 byte-order mark: skipped, and its names are "
          "read as UTF-8",
          "s.dat:2: warning: carriage return at column 2 without a line feed after it: it stays in "
          "the field's text",
          "s.dat:2: warning: unknown row kind \"x\\x0Dy\": ignored",
          "s.dat:3: warning: NUL byte at column 2: the rest of the line is ignored",
          "s.dat:3: warning: unknown row kind \"a\": ignored",
          "s.dat: 4 warnings, 0 objects, name \"A\""}},
        {"objects wholly outside the camera's view in play, and one just inside",
         "Object,Sphere,900,0,10\nObject,Box,0,-2000,5,5,5\nObject,Sphere,0,0,10\nObject,Cube,900,"
         "0\n",
         {"s.dat:1: warning: the object at (900, 0) lies wholly outside the view: nothing of it is "
          "seen",
          "s.dat:2: warning: the object at (0, -2000) lies wholly outside the view: nothing of it "
          "is seen",
          "s.dat:4: warning: unknown shape \"Cube\": the place is kept, nothing is drawn",
          "s.dat: 3 warnings, 4 objects, no name"}},
    };
    quenlith::check::StageChecker checker;
    ASSERT_TRUE(checker.ready());
    for (const Case& c : cases) EXPECT_EQ(said(checker, c.bytes), c.lines) << c.what;
}

}  // namespace
