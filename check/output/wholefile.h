// A file that is whole or absent: written to a name of its own beside the target, every write
// and the close checked, then moved into place; on any failure the partial file is removed and
// the target left as it was. The system's file calls sit behind FileSystem (wholefile_posix.cpp,
// wholefile_win32.cpp), which a test replaces to make a write fail part-way.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace check {

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Each returns an error text, or nullopt on success.
    virtual std::optional<std::string> Create(const std::filesystem::path& path) = 0;
    // Writes part of `bytes`, as the system's call does: how many went into `written`.
    virtual std::optional<std::string> Write(std::string_view bytes, std::size_t& written) = 0;
    virtual std::optional<std::string> Close() = 0;
    virtual std::optional<std::string> Replace(const std::filesystem::path& from,
                                               const std::filesystem::path& to) = 0;
    virtual void Remove(const std::filesystem::path& path) = 0;
};

// The system's own calls, for one file at a time.
std::unique_ptr<FileSystem> SystemFiles();

// Writes `bytes` to `partial`, then moves it to `target`; the reason when it could not.
std::optional<std::string> WriteWholeFile(FileSystem& files, const std::filesystem::path& partial,
                                          const std::filesystem::path& target,
                                          std::string_view bytes);

} // namespace check
