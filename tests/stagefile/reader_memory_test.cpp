// What the reader's table costs: a file whose table fits reads as the line-by-line reading
// always read it, and the running count the budget is checked against follows the memory
// the table really holds.
#include <gtest/gtest.h>
#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "stagefile/construct_table.h"

namespace {

// The reading by the stream's line read, one row per line that is not a comment.
ConstructTable readLineByLine(const std::string& bytes) {
    std::istringstream in(bytes);
    ConstructTable table;
    std::string line;
    for (std::size_t number = 1; !in.eof(); ++number) {
        std::getline(in, line);
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (!in.eof() && !line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '/') continue;
        table.push_back(splitConstructLine(line.c_str()));
    }
    return table;
}

bool sameRow(const ConstructRow& got, const ConstructRow& want) {
    // An empty line's row holds no field where the line read made it one empty field.
    if (got.empty()) return want.size() == 1 && want[0].text.empty() && want[0].value == 0;
    if (got.size() != want.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i].text != want[i].text || got[i].value != want[i].value) return false;
    return true;
}

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST(ConstructReaderMemory, every_kept_file_reads_as_line_by_line) {
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"/data", "/tests/fuzz/corpus", "/tests/fuzz/corpus-construct"})
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(QUENLITH_SOURCE_DIR) + folder))
            if (entry.is_regular_file()) files.push_back(entry.path());
    ASSERT_GT(files.size(), 100u);
    for (const auto& path : files) {
        const std::string bytes = bytesOf(path);
        std::istringstream in(bytes);
        const ConstructTable got = readConstructTable(in);
        const ConstructTable want = readLineByLine(bytes);
        ASSERT_EQ(got.size(), want.size()) << path;
        for (std::size_t r = 0; r < got.size(); ++r)
            ASSERT_TRUE(sameRow(got[r], want[r])) << path << " row " << r;
    }
}

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::string repeated(const std::string& pattern, std::size_t size) {
    std::string bytes;
    while (bytes.size() < size) bytes += pattern;
    return bytes.substr(0, size);
}

// For inputs of every shape, the least budget the table is read within lies close above the
// heap it then holds: no shape's cost escapes the count, and none is counted many times over.
TEST(ConstructReaderMemory, the_count_follows_the_heap_the_table_holds) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's allocator is not the one the count is made for";
#endif
    struct Case {
        const char* what;
        std::string bytes;
    } const cases[] = {
        {"line feeds", repeated("\n", 200000)},
        {"commas", repeated(",", 200000)},
        {"short lines", repeated("a\n", 200000)},
        {"lines of one comma", repeated(",\n", 200000)},
        {"fields kept beside the row", repeated("abcdefghijklmnopq,", 200000)},
        {"one long field", repeated("x", 200000)},
        {"comments", repeated("/comment\nObject,Box,1,2,3,4,5\n", 200000)},
    };
    for (const Case& c : cases) {
        ConstructText text;
        std::istringstream in(c.bytes);
        ASSERT_TRUE(text.readAll(in));
        const std::size_t before = heapInUse();
        std::size_t held = 0;
        {
            const ConstructTable table = readConstructTable(text);
            held = heapInUse() - before;
        }
        EXPECT_THROW(readConstructTable(text, nullptr, held * 9 / 10), ConstructTableOverBudget)
            << c.what << ": counted less than the " << held << " bytes it holds";
        EXPECT_NO_THROW(readConstructTable(text, nullptr, held * 5 / 4 + 4096))
            << c.what << ": counted far more than the " << held << " bytes it holds";
    }
}

// Past the budget the reader stops with the budget it was given, before taking the block
// that would cross it; the least budget a table fits in reads it whole.
TEST(ConstructReaderMemory, stops_at_its_budget_and_reads_whole_below_it) {
    const std::string bytes =
        repeated("Object,Sphere,1,2,30\nStageName,a name beyond the inline text\n", 200000);
    ConstructText text;
    std::istringstream in(bytes);
    ASSERT_TRUE(text.readAll(in));
    std::size_t low = 0, high = std::size_t(1) << 30;
    while (high - low > 1) {
        const std::size_t mid = (low + high) / 2;
        try {
            readConstructTable(text, nullptr, mid);
            high = mid;
        } catch (const ConstructTableOverBudget& over) {
            EXPECT_EQ(over.budget(), mid);
            low = mid;
        }
    }
    EXPECT_EQ(readConstructTable(text, nullptr, high).size(), readLineByLine(bytes).size());
    EXPECT_THROW(readConstructTable(text, nullptr, high - 1), ConstructTableOverBudget);
    EXPECT_GT(constructTableBudget(), std::size_t(0));
    EXPECT_LE(constructTableBudget(), std::size_t(2) << 30);
}

}  // namespace
