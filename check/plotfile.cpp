#include "plotfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "plot.h"

namespace check {

namespace {

std::string Problem(const std::string& path, const std::string& why) {
    return "cannot write the plot to " + path + ": " + why;
}

// The name the plot is drawn under: beside the target, hidden, with the target's extension,
// which chooses the format.
std::filesystem::path PartialPath(const std::filesystem::path& target) {
    std::filesystem::path partial = target;
    partial.replace_filename("." + target.stem().string() + ".partial" +
                             target.extension().string());
    return partial;
}

} // namespace

std::optional<std::string> PlotPathProblem(const std::string& path) {
    std::error_code error;
    const std::filesystem::path target(path);
    const auto status = std::filesystem::status(target, error);
    if (std::filesystem::is_directory(status)) {
        return Problem(path, "it is a folder");
    }
    const bool existed = std::filesystem::exists(status);
    // Appending opens an existing file without touching its content, and creates a missing one
    // as the plot itself would be created.
    errno = 0;
    std::FILE* probe = std::fopen(path.c_str(), "ab");
    if (probe == nullptr) {
        return Problem(path, errno != 0 ? std::strerror(errno) : "it cannot be opened");
    }
    std::fclose(probe);
    if (!existed) {
        std::filesystem::remove(target, error);
    }
    // The plot is drawn beside the target first: that folder must take a new file too.
    const std::filesystem::path partial = PartialPath(target);
    errno = 0;
    probe = std::fopen(partial.string().c_str(), "wb");
    if (probe == nullptr) {
        return Problem(path, errno != 0 ? std::strerror(errno) : "its folder takes no new file");
    }
    std::fclose(probe);
    std::filesystem::remove(partial, error);
    return std::nullopt;
}

void WritePlotFile(const std::string& path, const RunContext& context,
                   const std::vector<ModuleResult>& modules,
                   const std::vector<Summary>& summaries) {
    const std::filesystem::path target(path);
    const std::filesystem::path partial = PartialPath(target);
    std::error_code error;
    try {
        WritePlot(partial.string(), context, modules, summaries);
    } catch (const std::exception&) {
        std::filesystem::remove(partial, error);
        throw std::runtime_error(Problem(path, "the drawing could not be saved"));
    }
    // A drawing whose writer reports nothing (SVG) still shows a failed write as no content.
    const auto size = std::filesystem::file_size(partial, error);
    if (error || size == 0) {
        std::filesystem::remove(partial, error);
        throw std::runtime_error(Problem(path, "nothing was written"));
    }
    std::filesystem::rename(partial, target, error);
    if (error) {
        std::filesystem::remove(partial, error);
        throw std::runtime_error(Problem(path, error.message()));
    }
}

} // namespace check
