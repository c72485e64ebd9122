/*
 * Keeps link start counts in a map from a 64-bit hash of a link's type and target to its count.
 * Text turns the map into "count hexkey" lines and Parse reads them back, skipping bad lines. Load
 * and Save move that text through the file helpers, and Save replaces the file whole.
 */
#include "LaunchCounts.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <sstream>
#include <vector>

#include "FileSafety.h"

std::uint64_t LaunchCounts::KeyOf(int type, const std::string &target)
{
    // FNV-1a: fixed for all time, so that a file outlives the program that
    // wrote it.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    };
    // The type's four bytes go in lowest first, so the key is the same on any byte order: type 2
    // mixes 02 00 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        mix(static_cast<unsigned char>(static_cast<unsigned>(type) >> shift));
    for (const char c : target)
        mix(static_cast<unsigned char>(c));
    return hash;
}

int LaunchCounts::Count(std::uint64_t key) const
{
    const auto found = m_counts.find(key);
    return found == m_counts.end() ? 0 : found->second;
}

void LaunchCounts::Add(std::uint64_t key)
{
    // A new key gets a zero entry here, so its first Add makes it 1.
    int &count = m_counts[key];
    if (count < INT_MAX)
        ++count;
}

std::string LaunchCounts::Text() const
{
    std::vector<std::pair<std::uint64_t, int>> entries(m_counts.begin(), m_counts.end());
    // The most used first, so that a cut keeps them; the key then makes the
    // file the same for the same counts.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (entries.size() > kMaxEntries)
        entries.resize(kMaxEntries);
    std::string text;
    char line[48];
    for (const auto &[key, count] : entries) {
        // The key is always 16 hex digits: count 3 with key 0xab gives "3 00000000000000ab".
        std::snprintf(line, sizeof line, "%d %016llx\n", count, static_cast<unsigned long long>(key));
        text += line;
    }
    return text;
}

void LaunchCounts::Parse(const std::string &text)
{
    m_counts.clear();
    std::istringstream lines(text.substr(0, kMaxFileBytes));
    std::string line;
    while (std::getline(lines, line) && m_counts.size() < kMaxEntries) {
        int count = 0;
        unsigned long long key = 0;
        int used = 0;
        // %n is not counted in the return value; it must equal the line's length, so a line with
        // anything after the key is skipped, as is a count of zero or less.
        if (std::sscanf(line.c_str(), "%d %16llx%n", &count, &key, &used) != 2 || count <= 0 ||
            used != static_cast<int>(line.size()))
            continue;
        int &kept = m_counts[key];
        // A key found twice keeps its higher count.
        kept = std::max(kept, count);
    }
}

bool LaunchCounts::Load(const std::string &path, std::string &error)
{
    m_counts.clear();
    const int fd = filesafety::OpenRegularFile(path);
    if (fd < 0) {
        // A missing file counts as success, with no counts.
        if (errno == ENOENT)
            return true;
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string text(kMaxFileBytes, '\0');
    bool readError = false;
    // The text is cut to what was read, and even a partial read is parsed, so counts before a read
    // error are kept.
    text.resize(filesafety::ReadFull(fd, text.data(), text.size(), &readError));
    filesafety::CloseFile(fd);
    Parse(text);
    if (readError)
        error = path + ": could not be read whole";
    return !readError;
}

bool LaunchCounts::Save(const std::string &path, std::string &error) const
{
    const std::string text = Text();
    return filesafety::ReplaceContents(
        path, [&text](int fd) { return filesafety::WriteAll(fd, text.data(), text.size()); }, std::nullopt,
        error);
}
