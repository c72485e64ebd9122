#include "LaunchCounts.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

struct CountsFolder : ::testing::Test {
    fs::path dir = fs::temp_directory_path() /
                   ("kestrava-counts-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string file = (dir / "KVUI_Launches.txt").string();
    void SetUp() override
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

// A stored file must mean the same to every later version: the key of a link
// is pinned, and depends on its type as well as its target.
TEST(LaunchCounts, KeysArePinnedAndTellTypesApart)
{
    EXPECT_EQ(LaunchCounts::KeyOf(0, "/usr/bin/firefox"), LaunchCounts::KeyOf(0, "/usr/bin/firefox"));
    EXPECT_NE(LaunchCounts::KeyOf(0, "/usr/bin/firefox"), LaunchCounts::KeyOf(1, "/usr/bin/firefox"));
    EXPECT_NE(LaunchCounts::KeyOf(0, "/usr/bin/firefox"), LaunchCounts::KeyOf(0, "/usr/bin/firefox "));
    EXPECT_EQ(LaunchCounts::KeyOf(2, "https://example.org/"), 0xed205a5a4634df0bULL);
}

// What a damaged or foreign file leaves: each line that makes sense, and
// nothing of the rest.
TEST(LaunchCounts, ParsingKeepsOnlyWellFormedLines)
{
    const struct {
        const char *name;
        std::string text;
        std::size_t size;
        int countOfA; // the count kept for key 0xa
    } cases[] = {
        {"well formed", "3 000000000000000a\n1 000000000000000b\n", 2, 3},
        {"no final newline", "3 000000000000000a", 1, 3},
        {"garbage lines", "hello\n\n3 000000000000000a\n-1 000000000000000b\n0 000000000000000c\n", 1, 3},
        {"trailing text", "3 000000000000000a x\n", 0, 0},
        {"key too long", "3 000000000000000a0\n", 0, 0},
        {"the same key twice", "2 000000000000000a\n5 000000000000000a\n", 1, 5},
        {"binary", std::string("\0\xff\x01 7 a\n", 8), 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LaunchCounts counts;
        counts.Parse(c.text);
        EXPECT_EQ(counts.Size(), c.size);
        EXPECT_EQ(counts.Count(0xa), c.countOfA);
    }
}

// However many links were ever started, the file stays small and keeps the
// most used.
TEST(LaunchCounts, TheFileIsBoundedAndKeepsTheMostUsed)
{
    LaunchCounts counts;
    for (std::uint64_t key = 1; key <= 3000; ++key)
        for (std::uint64_t n = 0; n < key % 7 + 1; ++n)
            counts.Add(key);
    const std::string text = counts.Text();
    LaunchCounts read;
    read.Parse(text);
    EXPECT_EQ(read.Size(), LaunchCounts::kMaxEntries);
    EXPECT_LE(text.size(), LaunchCounts::kMaxFileBytes);
    EXPECT_EQ(read.Count(6), 7) << "a most used link was cut";
    EXPECT_EQ(read.Count(7), 0) << "a least used link was kept over a more used one";

    // A file longer than any we write is read no further than the bound.
    LaunchCounts huge;
    huge.Parse(std::string(LaunchCounts::kMaxFileBytes, '\n') + "3 000000000000000a\n");
    EXPECT_EQ(huge.Size(), 0u);
}

TEST(LaunchCounts, PruningDropsLinksThatAreGone)
{
    LaunchCounts counts;
    counts.Add(1);
    counts.Add(2);
    counts.Add(2);
    counts.KeepOnly([](std::uint64_t key) { return key == 2; });
    EXPECT_EQ(counts.Size(), 1u);
    EXPECT_EQ(counts.Count(2), 2);
}

TEST_F(CountsFolder, SavedCountsReadBackAndAMissingFileIsNone)
{
    LaunchCounts counts;
    std::string error;
    ASSERT_TRUE(counts.Load(file, error)) << error;
    EXPECT_EQ(counts.Size(), 0u);

    const auto key = LaunchCounts::KeyOf(0, "/bin/true");
    counts.Add(key);
    counts.Add(key);
    ASSERT_TRUE(counts.Save(file, error)) << error;
    LaunchCounts read;
    ASSERT_TRUE(read.Load(file, error)) << error;
    EXPECT_EQ(read.Count(key), 2);
    EXPECT_EQ(fs::directory_iterator(dir)->path().filename(), "KVUI_Launches.txt") << "a temporary was left";
}

#ifndef _WIN32
// A FIFO under the file's name must neither block the program nor feed it.
TEST_F(CountsFolder, AFifoIsRefusedWithoutWaiting)
{
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    LaunchCounts counts;
    std::string error;
    EXPECT_FALSE(counts.Load(file, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(counts.Save(file, error)) << "the FIFO was replaced by a file";
    EXPECT_TRUE(fs::is_fifo(file));
}
#endif
