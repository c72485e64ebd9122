#pragma once

// How often each link was started, so that the links used most come first
// among equal finds. The counts live in a small file of their own beside the
// configuration, never in it: the configuration's bytes stay exactly as they
// are. A link is known by its target alone, so renaming or moving it keeps
// its count, and the file repeats no path: each line is a count and a hash.

#include <cstdint>
#include <string>
#include <unordered_map>

class LaunchCounts {
  public:
    // The most links a file keeps: every slot of a full configuration, so
    // that pruning never takes the count of a link that exists.
    static constexpr std::size_t kMaxEntries = 1000;
    // Longer files are not ours; what is past this is not read.
    static constexpr std::size_t kMaxFileBytes = 64 * 1024;

    // The key of a link: its type and target, hashed.
    static std::uint64_t KeyOf(int type, const std::string &target);

    int Count(std::uint64_t key) const;
    // One more start; saturates rather than wrapping.
    void Add(std::uint64_t key);
    // Keeps the counts of the keys that pass, dropping links that are gone.
    template <class Keep> void KeepOnly(Keep keep)
    {
        std::erase_if(m_counts, [&](const auto &entry) { return !keep(entry.first); });
    }
    std::size_t Size() const { return m_counts.size(); }

    // Reads the file at path. A missing file is no error; lines that make no
    // sense are skipped, so a damaged file costs only what it damaged.
    bool Load(const std::string &path, std::string &error);
    // Writes every count (the highest kMaxEntries), replacing the file whole.
    bool Save(const std::string &path, std::string &error) const;

    // The text Save writes, and its reading, for the tests.
    std::string Text() const;
    void Parse(const std::string &text);

  private:
    std::unordered_map<std::uint64_t, int> m_counts;
};
