// The stage checker: what it says of small files, line by line, and its summary.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "check/stage_check.h"

namespace {

// The list holds one entry per finding and one more for the summary, so a file that draws no
// finding still gives one line. The name "s.dat" is just the label printed in front of each line;
// no file is opened here. The checker comes by reference because a test runs its whole table
// through the one checker it built, with the settings it gave it.
std::vector<std::string> said(quenlith::check::StageChecker& checker, const std::string& bytes) {
    // The string carries its own length, so NUL bytes and lone carriage returns reach the checker
    // as they stand. The cases on stray bytes, on UTF-16 and on lines ended by carriage returns
    // depend on that.
    std::istringstream in(bytes);
    // One check feeds both the finding lines and the summary, so the two describe the same run.
    // Checking twice would need a second stream, since the first is read by then.
    const quenlith::check::Report report = checker.check(in);
    std::vector<std::string> lines;
    // Nothing is sorted here, so the order of the findings is part of what the tables fix. The row
    // "Object,Sphere, 12,3.5,abc" must give its X, Y and RADIUS warnings in field order, and then
    // the zero size that follows from reading "abc" as 0.
    for (const auto& finding : report.findings)
        lines.push_back(quenlith::check::formatFinding("s.dat", finding));
    // The summary goes last, after the findings it counts. Notes are left out of its count: the
    // file with a byte-order mark and a stray carriage return gives two findings, a note and a
    // warning, and its summary says "1 warning". Its object count takes in rows whose shape is
    // unknown, since their place is kept, but not rows skipped for having too few fields.
    lines.push_back(quenlith::check::formatSummary("s.dat", report));
    return lines;
}

// These cases follow a row from its text to its effect. Fields are turned into numbers first and
// the resulting sizes are judged after that, so one bad field can bring two warnings:
// "99999999999" is read as 2147483647, and a sphere of that radius at (0, 0) then encloses the
// eye. A row with too few fields stops earlier and gets the one warning that it is skipped.
// Verbose mode is off, so an object that shows adds no line.
TEST(StageCheck, says_what_becomes_of_each_row) {
    // The cases are filled by position, so the order of these members is the order of the values
    // in each pair of braces. The type is local to the test, which lets the other tests below have
    // a Case of their own without a clash.
    struct Case {
        // Printed when the case fails, and not compared with anything.
        const char* what;
        // A plain literal turned into a std::string ends at its first NUL, so cases that hold one
        // give the length as well: "abc\0y\rz\n" is 8 bytes. That number must be counted again
        // whenever the text changes. Too small a number cuts the end off the file, and one too
        // large takes in the literal's closing NUL or reads past it. Some literals are split in
        // two because a hex escape takes in every hex digit after it: "\x7F" followed directly by
        // "b" would be one escape.
        std::string bytes;
        // This is the whole expected output with the summary as its last entry, so an extra
        // warning fails the case just as a lost one does. A new finding in the checker may
        // therefore need lines added, and summaries recounted, in cases that were written for
        // something else.
        std::vector<std::string> lines;
    };
    // Names are decoded by what the whole file holds, so the same bytes may read differently from
    // case to case. The six bytes E3 81 82 E3 81 84 alone in a file show as UTF-8 "あい", but after
    // names that are not valid UTF-8 they show as Shift-JIS "縺ゅ＞". Columns count bytes from 1, the
    // mark included: 3 for the mark, 10 for "StageName," and 5 for "Café" put the carriage return
    // at 19. The long name's line is 10 + 70000 = 70010 bytes, and at 30 pixels a letter the name
    // is 2100000 pixels wide.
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
          "s.dat:6: warning: unknown shape \"Cube\": the place is kept, nothing is drawn",
          "s.dat:7: warning: row without a kind: ignored",
          "s.dat: 7 warnings, 2 objects, no name"}},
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
          "s.dat:3: warning: the object at (0, 0) encloses the eye: it is seen from inside, where "
          "it has no faces to draw: nothing of it is seen",
          "s.dat:4: warning: sphere row has 7 fields: the last 2 are ignored",
          "s.dat: 10 warnings, 4 objects, no name"}},
        {"zero sizes: a sphere or a box with two of them draws nothing, a flat box is drawn "
         "unless seen edge-on",
         "Object,Box,0,0,0,5,0\nObject,Box,0,0,0,5,5\nObject,Sphere,0,0,0\nObject,Box,0,0,5,5,"
         "0\n",
         {"s.dat:1: warning: zero size (WIDTH 0, DEPTH 0): nothing is drawn",
          "s.dat:2: warning: the object at (0, 0) is flat (WIDTH 0) and seen edge-on: nothing of "
          "it is seen",
          "s.dat:3: warning: zero size (RADIUS 0): nothing is drawn",
          "s.dat: 3 warnings, 4 objects, no name"}},
        {"names: the last wins, a comma ends one, encodings decided by the whole file",
         "StageName,One\nStageName,Two, the "
         "sequel\nStageName,\xC3\xBD\nStageName,\x83\x65\xFF\nStageName,\xE3\x81\x82\xE3\x81\x84\n",
         {"s.dat:2: warning: another StageName row: this one wins over line 1's \"One\"",
          "s.dat:2: warning: the name ends at its first comma: 1 field after it is ignored",
          "s.dat:3: warning: another StageName row: this one wins over line 2's \"Two\"",
          "s.dat:4: warning: another StageName row: this one wins over line 3's \"ﾃｽ\"",
          "s.dat:4: warning: the name is neither valid Shift-JIS nor valid UTF-8: what is neither "
          "shows as U+FFFD "
          "(\"テ\xEF\xBF\xBD\")",
          "s.dat:5: warning: another StageName row: this one wins over line 4's \"テ\xEF\xBF\xBD\"",
          "s.dat:5: warning: the name reads both as Shift-JIS \"縺ゅ＞\", which is shown because "
          "the file's other text is Shift-JIS, and as UTF-8 \"あい\": if it is UTF-8, save the "
          "whole file as UTF-8 with a byte-order mark",
          "s.dat: 7 warnings, 0 objects, name \"縺ゅ＞\""}},
        {"a name valid in both encodings, in a file of UTF-8",
         "StageName,\xE3\x81\x82\xE3\x81\x84\n",
         {"s.dat:1: warning: the name reads both as UTF-8 \"あい\", which is shown, and as "
          "Shift-JIS \"縺ゅ＞\": if it is UTF-8, begin the file with a UTF-8 byte-order mark to "
          "say so; if it is Shift-JIS, make the file's first line \"//encoding: Shift-JIS\"",
          "s.dat: 1 warning, 0 objects, name \"あい\""}},
        {"a three-byte Shift-JIS name valid as UTF-8 too: both fixes offered",
         "StageName,\xE0\xA0\x82\x50\n",
         {"s.dat:1: warning: the name reads both as UTF-8 \"\xE0\xA0\x82P\", which is shown, "
          "and as Shift-JIS \"燿１\": if it is UTF-8, begin the file with a UTF-8 byte-order "
          "mark to say so; if it is Shift-JIS, make the file's first line \"//encoding: "
          "Shift-JIS\"",
          "s.dat:1: warning: no installed font draws U+0802 of the name: it shows as the "
          "missing-glyph box",
          "s.dat: 2 warnings, 0 objects, name \"\xE0\xA0\x82P\""}},
        {"the first line names Shift-JIS: the name reads so, and nothing is in doubt",
         "//encoding: Shift-JIS\nStageName,\xE0\xA0\x82\x50\n",
         {"s.dat: 0 warnings, 0 objects, name \"燿１\""}},
        {"the first line names UTF-8: nothing is in doubt either",
         "// Encoding: utf8\nStageName,\xE3\x81\x82\xE3\x81\x84\n",
         {"s.dat: 0 warnings, 0 objects, name \"あい\""}},
        {"Shift-JIS names, half-width and full-width mixed, that are valid UTF-8 too: the whole "
         "file says Shift-JIS",
         "StageName,\xC3\xBD\xC4\x82\x50\nStageName,\xC3\xBD\xC4\x81\x49\nStageName,"
         "\xC3\xB0\xCF\x82\x50\n",
         {"s.dat:2: warning: another StageName row: this one wins over line 1's \"ﾃｽﾄ１\"",
          "s.dat:3: warning: another StageName row: this one wins over line 2's \"ﾃｽﾄ！\"",
          "s.dat: 2 warnings, 0 objects, name \"ﾃｰﾏ１\""}},
        {"a comment in UTF-8 says the file is UTF-8",
         "//\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\nStageName,Caf\xC3\xA9\n",
         {"s.dat:2: warning: the name reads both as UTF-8 \"Café\", which is shown, and as "
          "Shift-JIS \"Cafﾃｩ\": if it is UTF-8, begin the file with a UTF-8 byte-order mark to "
          "say so; if it is Shift-JIS, make the file's first line \"//encoding: Shift-JIS\"",
          "s.dat: 1 warning, 0 objects, name \"Café\""}},
        {"a byte-order mark: noted, the names are UTF-8, columns count the file's bytes",
         "\xEF\xBB\xBFStageName,Caf\xC3\xA9\r \n",
         {"s.dat:1: note: the file begins with a UTF-8 byte-order mark: skipped, and its names are "
          "read as UTF-8",
          "s.dat:1: warning: carriage return at column 19 without a line feed after it: it stays "
          "in the field's text",
          "s.dat: 1 warning, 0 objects, name \"Café\\r \""}},
        {"stray bytes and a long line",
         std::string("a\rb,c\nx\0y\n", 10) + "StageName," + std::string(70000, 'n') + "\n",
         {"s.dat:1: warning: carriage return at column 2 without a line feed after it: it stays in "
          "the field's text",
          "s.dat:1: warning: unknown row kind \"a\\rb\": ignored",
          "s.dat:2: warning: NUL byte at column 2: the rest of the line is ignored",
          "s.dat:2: warning: unknown row kind \"x\": ignored",
          "s.dat:3: warning: line is 70010 bytes long: read whole, but probably a mistake",
          "s.dat:3: warning: the name is 2100000 pixels wide in the banner's font, wider than the "
          "640-pixel window: its ends are cut off",
          "s.dat: 6 warnings, 0 objects, name \"" + std::string(60, 'n') + "\"... (70000 bytes)"}},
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
          "s.dat:1: warning: the object at (0, 0) encloses the eye: it is seen from inside, where "
          "it has no faces to draw: nothing of it is seen",
          "s.dat:2: warning: sphere row: Y field \"-2147483649\" is beyond the 32-bit range: read "
          "as -2147483648",
          "s.dat:2: warning: the object at (-2147483648, -2147483648) lies wholly outside the "
          "view: nothing of it is seen",
          "s.dat: 4 warnings, 2 objects, no name"}},
        {"a carriage return past a NUL byte is dropped with the rest of the line, unreported",
         std::string("abc\0y\rz\n", 8),
         {"s.dat:1: warning: NUL byte at column 4: the rest of the line is ignored",
          "s.dat:1: warning: unknown row kind \"abc\": ignored",
          "s.dat: 2 warnings, 0 objects, no name"}},
        {"after a byte-order mark, columns on later lines count from their own start",
         std::string("\xEF\xBB\xBFStageName,A\nx\ry\na\0b\n", 23),
         {"s.dat:1: note: the file begins with a UTF-8 byte-order mark: skipped, and its names are "
          "read as UTF-8",
          "s.dat:2: warning: carriage return at column 2 without a line feed after it: it stays in "
          "the field's text",
          "s.dat:2: warning: unknown row kind \"x\\ry\": ignored",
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
    // One checker serves the whole table, so the cases also prove that nothing is carried from one
    // file to the next. The first case ends with the name "Test Stage" and the second must still
    // report "no name"; likewise a file's encoding must not decide that of the file after it.
    quenlith::check::StageChecker checker;
    // ASSERT leaves the test at once. Without it a checker that could not be set up would go on
    // into the loop, and its one cause would be buried under a failure for each case.
    ASSERT_TRUE(checker.ready());
    // EXPECT lets the loop go on after a mismatch, so one run shows each case that differs. The
    // comparison covers the number of lines, their order and their exact text, and c.what tells
    // which case of the table it was.
    for (const Case& c : cases) EXPECT_EQ(said(checker, c.bytes), c.lines) << c.what;
}

// Whatever shows nothing in play is named with its cause, from the frame the program draws:
// outside the view (a sphere whose bounding box's corners reach into it too), around the eye,
// edge-on, too small, hidden behind nearer objects; with --verbose what shows is counted.
TEST(StageCheck, says_why_an_object_shows_nothing_in_play) {
    // The same three parts as in the table above, but here the findings come from what the drawn
    // frame shows, so a line about one row can depend on the other rows of its case. Adding or
    // moving an object may change what is said of its neighbours.
    struct Case {
        const char* what;
        // The order of the rows matters beyond the line numbers. Depth decides which of two
        // objects hides the other, whichever is drawn first, but at equal depth the later row
        // wins: of two identical spheres the first is reported as hidden and the second as the
        // same as the first.
        std::string bytes;
        // In verbose mode an object that shows has a line too, a note with its pixel count, so
        // each object here is accounted for. Notes do not raise the summary's number: the first
        // case has three findings and "2 warnings". The counts are exact, so a change to the
        // camera, the window's size or the meshes moves them, and they must then be taken anew.
        std::vector<std::string> lines;
    };
    // Many cases sit on both sides of a limit. With the eye at (0, -300, -250), it is about 390.5
    // from the origin, so a sphere of radius 400 there encloses it and one of radius 380 does not.
    // That second sphere fills the window, 640 x 480 = 307200 pixels. The box of 700 reaches 350
    // each way, past both 300 and 250, and so holds the eye as well. When numbers are changed
    // here, each pair should keep one case on either side of its limit.
    const Case cases[] = {
        {"just outside an edge of the view, its bounding box reaching in; a sliver inside that "
         "covers no pixel centre; one just inside, counted",
         "Object,Sphere,150,0,10\nObject,Sphere,153,0,13\nObject,Sphere,149,0,10\n",
         {"s.dat:1: warning: the object at (150, 0) lies wholly outside the view: nothing of it "
          "is seen",
          "s.dat:2: warning: the object at (153, 0) lies outside the view but for a sliver that "
          "covers no pixel centre: nothing of it is seen",
          "s.dat:3: note: the object at (149, 0) shows 19 pixels",
          "s.dat: 2 warnings, 3 objects, no name"}},
        {"around the eye",
         "Object,Sphere,0,0,400\nObject,Box,0,0,700,700,700\nObject,Sphere,0,0,380\n",
         {"s.dat:1: warning: the object at (0, 0) encloses the eye: it is seen from inside, where "
          "it has no faces to draw: nothing of it is seen",
          "s.dat:2: warning: the object at (0, 0) encloses the eye: it is seen from inside, where "
          "it has no faces to draw: nothing of it is seen",
          "s.dat:3: note: the object at (0, 0) shows 307200 pixels",
          "s.dat: 2 warnings, 3 objects, no name"}},
        {"a box of one zero size edge-on at x = 0 and 1 and -1, and seen face-on",
         "Object,Box,0,0,0,50,50\nObject,Box,1,0,0,50,50\nObject,Box,-1,0,0,50,50\nObject,Box,"
         "80,0,0,50,50\n",
         {"s.dat:1: warning: the object at (0, 0) is flat (WIDTH 0) and seen edge-on: nothing of "
          "it is seen",
          "s.dat:2: warning: the object at (1, 0) is flat (WIDTH 0) and seen edge-on: nothing of "
          "it is seen",
          "s.dat:3: warning: the object at (-1, 0) is flat (WIDTH 0) and seen edge-on: nothing of "
          "it is seen",
          "s.dat:4: note: the object at (80, 0) shows 2719 pixels",
          "s.dat: 3 warnings, 4 objects, no name"}},
        {"too small to cover a pixel centre",
         "Object,Box,100,100,0,1,1\nObject,Box,100,100,1,0,1\n",
         {"s.dat:1: warning: the object at (100, 100) is too small to cover a pixel centre: "
          "nothing of it is seen",
          "s.dat:2: note: the object at (100, 100) shows 4 pixels",
          "s.dat: 1 warning, 2 objects, no name"}},
        {"flat and so large that the device loses it: its size hides it, not its angle",
         "Object,Box,0,0,60,2147483647,0\n",
         {"s.dat:1: warning: the object at (0, 0) is too large for the device to draw (HEIGHT "
          "2147483647): faces reaching this far past the view are lost: nothing of it is seen",
          "s.dat: 1 warning, 1 object, no name"}},
        {"so tall that the device's floats lose it: lost, not hidden behind the small object "
         "showing where a part of it would be",
         "Object,Box,26,83,1,1,0\nObject,Box,12,116,53,2147483590,0\n",
         {"s.dat:1: note: the object at (26, 83) shows 2 pixels",
          "s.dat:2: warning: the object at (12, 116) is too large for the device to draw (HEIGHT "
          "2147483590): faces reaching this far past the view are lost: nothing of it is seen",
          "s.dat: 1 warning, 2 objects, no name"}},
        {"hidden behind one nearer object, even one drawn after it",
         "Object,Sphere,0,30,10\nObject,Box,0,0,100,100,100\n",
         {"s.dat:1: warning: the object at (0, 30) is hidden behind the object on line 2: nothing "
          "of it is seen",
          "s.dat:2: note: the object at (0, 0) shows 82327 pixels",
          "s.dat: 1 warning, 2 objects, no name"}},
        {"hidden behind two, each covering a part of it",
         "Object,Box,-15,0,30,80,120\nObject,Sphere,0,80,15\nObject,Box,15,0,30,80,120\n",
         {"s.dat:1: note: the object at (-15, 0) shows 24841 pixels",
          "s.dat:2: warning: the object at (0, 80) is hidden behind the objects on lines 1 and 3: "
          "nothing of it is seen",
          "s.dat:3: note: the object at (15, 0) shows 25170 pixels",
          "s.dat: 1 warning, 3 objects, no name"}},
        {"a row given twice: the first is hidden behind the second, which adds nothing",
         "Object,Sphere,-100,0,30\nObject,Sphere,-100,0,30\n",
         {"s.dat:1: warning: the object at (-100, 0) is hidden behind the object on line 2: "
          "nothing of it is seen",
          "s.dat:2: warning: the object at (-100, 0) is the same as the one on line 1, drawn over "
          "it: either alone shows the same pixels",
          "s.dat: 2 warnings, 2 objects, no name"}},
        {"drawn only where its colour repeats what is behind it: a flat box on the front faces "
         "of two boxes, most of it on the second's; a box inside another, sharing its planes",
         "Object,Box,-20,0,40,60,60\nObject,Box,20,0,40,60,60\nObject,Box,10,-30,30,0,30\n"
         "Object,Box,-100,0,40,40,40\nObject,Box,-100,0,40,40,20\n",
         {"s.dat:1: note: the object at (-20, 0) shows 18522 pixels",
          "s.dat:2: note: the object at (20, 0) shows 17970 pixels",
          "s.dat:3: warning: the object at (10, -30) is drawn only where it has the colour of the "
          "object on line 2 behind it",
          "s.dat:4: note: the object at (-100, 0) shows 10979 pixels",
          "s.dat:5: warning: the object at (-100, 0) is drawn only where it has the colour of the "
          "object on line 4 behind it",
          "s.dat: 2 warnings, 5 objects, no name"}},
        {"before the frame: an unknown shape and a negative size keep their messages",
         "Object,Cone,0,0\nObject,Box,0,0,-1,5,5\n",
         {"s.dat:1: warning: unknown shape \"Cone\": the place is kept, nothing is drawn",
          "s.dat:2: warning: negative size (WIDTH -1): no mesh is made, nothing is drawn",
          "s.dat: 2 warnings, 2 objects, no name"}},
    };
    // Each test builds a checker of its own and lets it go at the end of its scope, so the verbose
    // setting made below does not reach the other tests.
    quenlith::check::StageChecker checker;
    ASSERT_TRUE(checker.ready());
    // This must come before the loop, for without it the notes of the form "shows 19 pixels" would
    // not be given and each case that expects one would fail. It is set once and holds for all the
    // checks that follow on this checker.
    checker.setVerbose(true);
    for (const Case& c : cases) EXPECT_EQ(said(checker, c.bytes), c.lines) << c.what;
}

// Causes authors met and could not read from the messages before: each one named, and every
// byte quoted from the file printable.
TEST(StageCheck, names_the_cause_and_quotes_bytes_printably) {
    // Here the table is about wording: which cause is named, and how bytes from the file look once
    // quoted in a message.
    struct Case {
        const char* what;
        // Literals are split where a hex escape would run on into the text. In "Sph\xC2\x9B" "ere"
        // the first "e" is a hex digit, and so are the "10" after "\xC2\xA0" and the "c" of "cole"
        // after "\xC9". Joining such pieces would change the bytes or fail to compile. "\a" takes
        // no digits, so "\aect" needs no split.
        std::string bytes;
        // A doubled backslash stands for one printed backslash, so "\\x1B" is the four characters
        // that replace a single escape byte. Tabs and carriage returns are shown as "\\t" and
        // "\\r", and other bytes that do not print as "\\x" with two hex digits. A field of more
        // than 60 letters is cut and its full length given: 100 letters k appear as 60, then "...
        // (100 bytes)".
        std::vector<std::string> lines;
    };
    // Where the lines end in carriage returns alone, the file is split at commas as one line.
    // "StageName,Test\rObject,Sphere,0,0,5\r" has six fields: the kind, the name "Test\rObject",
    // and four more that are reported as ignored. The name of 30 letters W is 30 x 30 = 900 pixels
    // wide, past the window's 640. Blanks are judged by their place: "\t1" has a leading one and
    // is warned of, while "1 " and "2\t" pass without a word.
    const Case cases[] = {
        {"bytes that do not print, escaped: a mark inside the file, a no-break space, an escape "
         "sequence, C1 controls in UTF-8, a tab",
         "StageName,A\n\xEF\xBB\xBFObject,Sphere,0,0,5\nObject,Sphere,\xC2\xA0"
         "10,0,5\nObj\x1B]0;TITLE\aect,1\nObject,Sph\xC2\x9B"
         "ere,0,0\nObject,Sphere,\t1,0,5\n",
         {"s.dat:2: warning: unknown row kind \"\\xEF\\xBB\\xBFObject\": it begins with a "
          "byte-order mark, which only the very start of the file may hold: ignored",
          "s.dat:3: warning: sphere row: X field \"\\xC2\\xA010\" is not a number: read as 0",
          "s.dat:4: warning: unknown row kind \"Obj\\x1B]0;TITLE\\x07ect\": ignored",
          "s.dat:5: warning: unknown shape \"Sph\\xC2\\x9Bere\": the place is kept, nothing is "
          "drawn (did you mean Sphere?)",
          "s.dat:6: warning: sphere row: X field \"\\t1\" has a leading blank: read as 1",
          "s.dat: 5 warnings, 3 objects, name \"A\""}},
        {"a C1 control alone, in a file of UTF-8 with a mark",
         "\xEF\xBB\xBFStageName,A\nObject,Box\x85,0,0\n",
         {"s.dat:1: note: the file begins with a UTF-8 byte-order mark: skipped, and its names are "
          "read as UTF-8",
          "s.dat:2: warning: unknown shape \"Box\\x85\": the place is kept, nothing is drawn (did "
          "you mean Box?)",
          "s.dat: 1 warning, 1 object, name \"A\""}},
        {"overlong UTF-8, in a field that is neither UTF-8 nor Shift-JIS, escaped byte by byte",
         "StageName,A\nObject,Cone\x80\xC0\xAF,0,0,5\nObject,Cone\x80\xE0\x80\xAF,0,0,5\n",
         {"s.dat:2: warning: unknown shape \"Cone\\x80\\xC0\\xAF\": the place is kept, nothing "
          "is drawn",
          "s.dat:3: warning: unknown shape \"Cone\\x80\\xE0\\x80\\xAF\": the place is kept, "
          "nothing is drawn",
          "s.dat: 2 warnings, 2 objects, name \"A\""}},
        {"Shift-JIS kinds and shapes decoded as names are, a long field cut",
         "\x83\x49\x83\x75,1\nObject,\x83\x49\x83\x75,0,0\n" + std::string(100, 'k') + ",1\n",
         {"s.dat:1: warning: unknown row kind \"オブ\": ignored",
          "s.dat:2: warning: unknown shape \"オブ\": the place is kept, nothing is drawn",
          "s.dat:3: warning: unknown row kind \"" + std::string(60, 'k') +
              "\"... (100 bytes): ignored",
          "s.dat: 3 warnings, 1 object, no name"}},
        {"blank lines and blanks after a number are nothing to warn of",
         "   \n\t\nObject,Sphere,1 ,2\t,5 \n",
         {"s.dat: 0 warnings, 1 object, no name"}},
        {"UTF-16, little-endian with its mark",
         std::string("\xFF\xFES\0t\0\n\0", 8),
         {"s.dat:1: warning: the file is UTF-16 (little-endian): the program reads each byte as a "
          "character and ends each line at its first NUL byte, so it reads nothing of this file; "
          "save it as UTF-8 or Shift-JIS",
          "s.dat: 1 warning, 0 objects, no name"}},
        {"UTF-16, big-endian without a mark",
         std::string("\0S\0t\0a\0\n\0O\0b\0\n", 14),
         {"s.dat:1: warning: the file is UTF-16 (big-endian): the program reads each byte as a "
          "character and ends each line at its first NUL byte, so it reads nothing of this file; "
          "save it as UTF-8 or Shift-JIS",
          "s.dat: 1 warning, 0 objects, no name"}},
        {"fields separated by tabs or semicolons",
         "Object\tSphere\t0\t0\t5\nStageName;Test\n",
         {"s.dat:1: warning: unknown row kind \"Object\\tSphere\\t0\\t0\\t5\": its fields are "
          "separated by tabs, and the program separates fields by commas only: ignored",
          "s.dat:2: warning: unknown row kind \"StageName;Test\": its fields are separated by "
          "semicolons, and the program separates fields by commas only: ignored",
          "s.dat: 2 warnings, 0 objects, no name"}},
        {"lines ended by carriage returns alone, from a comment",
         "//test\rStageName,Test\rObject,Sphere,0,0,5\r",
         {"s.dat:1: warning: the lines end in a carriage return alone, so the program reads the "
          "file as one line, and that line begins with \"/\": the whole file is one comment, "
          "nothing is built",
          "s.dat: 1 warning, 0 objects, no name"}},
        {"lines ended by carriage returns alone",
         "StageName,Test\rObject,Sphere,0,0,5\r",
         {"s.dat:1: warning: the lines end in a carriage return alone, so the program reads the "
          "file as one line: end each line with a line feed",
          "s.dat:1: warning: the name ends at its first comma: 4 fields after it are ignored",
          "s.dat: 2 warnings, 0 objects, name \"Test\\rObject\""}},
        {"a name wider than the window",
         "StageName," + std::string(30, 'W') + "\n",
         {"s.dat:1: warning: the name is 900 pixels wide in the banner's font, wider than the "
          "640-pixel window: its ends are cut off",
          "s.dat: 1 warning, 0 objects, name \"" + std::string(30, 'W') + "\""}},
        {"a character no installed font draws (U+0378 is unassigned)",
         "\xEF\xBB\xBFStageName,A\xCD\xB8\n",
         {"s.dat:1: note: the file begins with a UTF-8 byte-order mark: skipped, and its names are "
          "read as UTF-8",
          "s.dat:1: warning: no installed font draws U+0378 of the name: it shows as the "
          "missing-glyph box",
          "s.dat: 1 warning, 0 objects, name \"A\xCD\xB8\""}},
        {"names that look like another encoding; Shift-JIS that does not",
         "StageName,Premi\xE8re \xE9tape\nStageName,Caf\xC3\xA9\nStageName,caf\xE9 au "
         "lait\nStageName,\xC9"
         "cole\nStageName,\x83\x65\x83\x58\x83\x67\n",
         {"s.dat:1: warning: the name \"Premi鑽e 騁ape\" is read as Shift-JIS, but it looks like "
          "Windows-1252 (\"Première étape\"): save the file as UTF-8 with a byte-order mark",
          "s.dat:2: warning: another StageName row: this one wins over line 1's \"Premi鑽e "
          "騁ape\"",
          "s.dat:2: warning: the name \"Cafﾃｩ\" is read as Shift-JIS, but it looks like UTF-8 "
          "(\"Café\"): begin the file with a UTF-8 byte-order mark",
          "s.dat:3: warning: another StageName row: this one wins over line 2's \"Cafﾃｩ\"",
          "s.dat:3: warning: the name is neither valid Shift-JIS nor valid UTF-8: what is neither "
          "shows as U+FFFD (\"caf\xEF\xBF\xBD au lait\"); it looks like Windows-1252 (\"café au "
          "lait\"): save the file as UTF-8 with a byte-order mark",
          "s.dat:4: warning: another StageName row: this one wins over line 3's \"caf\xEF\xBF\xBD "
          "au lait\"",
          "s.dat:4: warning: the name \"ﾉcole\" is read as Shift-JIS, but it looks like "
          "Windows-1252 (\"École\"): save the file as UTF-8 with a byte-order mark",
          "s.dat:5: warning: another StageName row: this one wins over line 4's \"ﾉcole\"",
          "s.dat: 8 warnings, 0 objects, name \"テスト\""}},
    };
    // Verbose mode is left off, so objects that show stay silent: the case with blanks after its
    // numbers has one visible sphere and expects the summary line alone.
    quenlith::check::StageChecker checker;
    ASSERT_TRUE(checker.ready());
    // Order counts within a line as well. In the last case a row that replaces an earlier name
    // first says so, quoting the old name as it was decoded, and then comes what is doubtful about
    // the new one. By line that makes 1 + 2 + 2 + 2 + 1 = 8 warnings.
    for (const Case& c : cases) EXPECT_EQ(said(checker, c.bytes), c.lines) << c.what;
}

// File names and options are echoed as the user typed them, but never as bytes that steer
// the terminal; a file the program would not read is noted.
TEST(StageCheck, file_names_are_printable_and_noted) {
    // No stage is ever checked into this report, so it has no name and no objects. That is why the
    // summaries further down end in "0 objects, no name".
    quenlith::check::Report report;
    // The directory in front does not count against the name: the last part is the one the program
    // reads, so no note is added.
    quenlith::check::noteFileName(report, "dir/stage02.dat");
    // This has to be looked at before the next call, which adds its finding to the same report.
    EXPECT_TRUE(report.findings.empty());
    // The name holds a terminal's sequence for setting the window title: an escape byte, "]0;",
    // the title, and a bell byte (\a) to end it. Echoed raw, it would change the title of the
    // user's terminal.
    quenlith::check::noteFileName(report, "evil\x1B]0;TITLE\a.dat");
    // An ASSERT, because the next statement takes findings[0], which is undefined if the list is
    // empty. The count of one also shows that the first name added nothing.
    ASSERT_EQ(report.findings.size(), 1u);
    // The file name is passed in again, and it is escaped when the line is formatted: the escape
    // byte comes out as \x1B and the bell as \x07, with the printable text between them kept. The
    // finding concerns the file and not a row, so no line number stands between the name and
    // "note".
    EXPECT_EQ(quenlith::check::formatFinding("evil\x1B]0;TITLE\a.dat", report.findings[0]),
              "evil\\x1B]0;TITLE\\x07.dat: note: the program reads only stage02.dat, in its "
              "working directory: copy this file there under that name to play it");
    // The summary's name is escaped too. FF can begin no UTF-8 character; C2 85 is well-formed but
    // encodes U+0085, a control character, so being valid UTF-8 is not enough to be printed as it
    // stands. The report already holds one finding, yet the count is 0, because that finding is a
    // note.
    EXPECT_EQ(quenlith::check::formatSummary("a\xFF\xC2\x85.dat", report),
              "a\\xFF\\xC2\\x85.dat: 0 warnings, 0 objects, no name");
    // Overlong forms of "/" are no characters: escaped, never handed on for a terminal to read.
    EXPECT_EQ(quenlith::check::formatSummary("a\xC0\xAF.dat", report),
              "a\\xC0\\xAF.dat: 0 warnings, 0 objects, no name");
    // The three-byte form: E0 and 80 add only zero bits and AF gives 2F, the code of "/", which
    // fits in one byte. After E0 the second byte must be at least A0, so the E0 A0 82 in a name of
    // the first table is a true character, U+0802, while this is none and each of its bytes is
    // escaped.
    EXPECT_EQ(quenlith::check::formatSummary("a\xE0\x80\xAF.dat", report),
              "a\\xE0\\x80\\xAF.dat: 0 warnings, 0 objects, no name");
}

}  // namespace
