#include "output/wholefile.h"

namespace check {

std::optional<std::string> WriteWholeFile(FileSystem& files, const std::filesystem::path& partial,
                                          const std::filesystem::path& target,
                                          std::string_view bytes) {
    if (auto error = files.Create(partial)) {
        return error;
    }
    std::optional<std::string> error;
    while (!bytes.empty() && !error) {
        std::size_t written = 0;
        error = files.Write(bytes, written);
        if (!error && written == 0) {
            error = "nothing was written";
        }
        bytes.remove_prefix(std::min(written, bytes.size()));
    }
    // Closed in any case; a failed close (a full disk that buffered writes hid) loses the file.
    const std::optional<std::string> closed = files.Close();
    if (!error) {
        error = closed;
    }
    if (!error) {
        error = files.Replace(partial, target);
    }
    if (error) {
        files.Remove(partial);
    }
    return error;
}

} // namespace check
