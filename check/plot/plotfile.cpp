#include "plot/plotfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "output/wholefile.h"
#include "plot/plot.h"
#include "plot/plotpng.h"
#include "plot/plotsvg.h"
#include "report/asciitext.h"
#include "system/filepath.h"

namespace check {

namespace {

std::string Problem(const std::string& path, const std::string& why) {
    return "cannot write the plot to " + path + ": " + why;
}

// The name the plot is drawn under: beside the target, hidden, with the target's extension.
// Put together as paths, never as narrow strings, which would lose letters on Windows.
std::filesystem::path PartialPath(const std::filesystem::path& target) {
    std::filesystem::path name = ".";
    name += target.stem();
    name += ".partial";
    name += target.extension();
    std::filesystem::path partial = target;
    partial.replace_filename(name);
    return partial;
}

bool IsSvg(const std::string& path) {
    return EndsWithIgnoringCase(path, ".svg");
}

} // namespace

std::optional<std::string> PlotPathProblem(const std::string& path) {
    if (!IsSvg(path)) {
        if (auto problem = PngRendererProblem()) {
            return Problem(path, *problem);
        }
    }
    std::error_code error;
    const std::filesystem::path target = PathFromUtf8(path);
    const auto status = std::filesystem::status(target, error);
    if (std::filesystem::is_directory(status)) {
        return Problem(path, "it is a folder");
    }
    const bool existed = std::filesystem::exists(status);
    // Appending opens an existing file without touching its content, and creates a missing one
    // as the plot itself would be created.
    errno = 0;
    std::FILE* probe = OpenFile(target, "ab");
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
    probe = OpenFile(partial, "wb");
    if (probe == nullptr) {
        return Problem(path, errno != 0 ? std::strerror(errno) : "its folder takes no new file");
    }
    std::fclose(probe);
    std::filesystem::remove(partial, error);
    return std::nullopt;
}

void WritePlotFile(const std::string& path, const RunContext& context,
                   const std::vector<ModuleResult>& modules, const std::vector<Summary>& summaries,
                   FileSystem& files) {
    std::string bytes;
    try {
        const Drawing drawing = DrawPlot(context, modules, summaries);
        bytes = IsSvg(path) ? SvgDocument(drawing) : EncodePng(drawing);
    } catch (const std::exception& e) {
        throw std::runtime_error(
            Problem(path, std::string("the drawing could not be made (") + e.what() + ")"));
    }
    const std::filesystem::path target = PathFromUtf8(path);
    if (const auto error = WriteWholeFile(files, PartialPath(target), target, bytes)) {
        throw std::runtime_error(Problem(path, *error));
    }
}

void WritePlotFile(const std::string& path, const RunContext& context,
                   const std::vector<ModuleResult>& modules,
                   const std::vector<Summary>& summaries) {
    const std::unique_ptr<FileSystem> files = SystemFiles();
    WritePlotFile(path, context, modules, summaries, *files);
}

} // namespace check
