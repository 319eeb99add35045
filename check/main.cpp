// ltr11-synch-check: the window's sync measurement without the window, for scripts and lab
// automation. Exit status: 0 pass, 1 fail, 2 usage error, 3 crate-system failure, 4 the report
// could not be written.
#include <iostream>

#include "cli/options.h"
#include "cli/programinfo.h"
#include "output/standardstreams.h"
#include "plot/plotfile.h"
#include "report/listing.h"
#include "report/report.h"
#include "run/measurement.h"
#include "synctest/standarddescriptors.h"
#include "system/commandline.h"
#include "system/console.h"
#include "system/stopsignal.h"
#include "targets/crateaccess.h"
#include "targets/modulepick.h"
#include "watch/watch.h"

namespace {

int Check(const check::Options& options, check::StandardStreams& streams) {
    std::ostream& out = streams.Out();
    std::ostream& err = streams.Err();
    try {
        if (options.Watch) {
            return check::Watch(options, check::WatchEnvironment{streams, check::StopSignalled});
        }
        check::CrateServer server(options.Server);
        if (options.List) {
            const auto crates = check::ReadCrates(server);
            if (options.Json) {
                out << check::DocumentText(check::ListingDocument(crates));
            } else {
                check::WriteListing(out, crates);
            }
            return 0;
        }
        return check::Measure(options, server, streams, check::StopSignalled);
    } catch (const check::AmbiguousCrate& e) {
        err << check::ProgramName << ": " << e.what() << "\n"
            << "Run with --help for more information.\n";
        return 2;
    } catch (const check::CrateError& e) {
        if (options.Json) {
            out << check::DocumentText(check::ErrorDocument(options, e.what(), e.Status));
        }
        err << check::ProgramName << ": " << e.what() << "\n";
        return 3;
    } catch (const std::exception& e) {
        if (options.Json) {
            out << check::DocumentText(check::ErrorDocument(options, e.what(), 0));
        }
        err << check::ProgramName << ": " << e.what() << "\n";
        return 3;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Before anything opens a file or a socket, which would otherwise take a closed standard
    // descriptor's number and receive what is written there.
    const synctest::cli::ClosedDescriptors closed = synctest::cli::ClaimStandardDescriptors();
    check::PrepareStandardStreams();
    const check::Arguments arguments(argc, argv);
    // Before the parse: --help and --version that nobody got are a failure too.
    check::StandardStreams streams(closed.Output, closed.Error);
    const check::ParsedCommandLine command = check::ParseCommandLine(
        arguments.Count(), arguments.Values(), streams.Out(), streams.Err());
    if (!command.Parsed) {
        return streams.Finish(command.ExitCode);
    }
    const check::Options& options = *command.Parsed;
    check::InstallStopSignals();
    // Refused before anything is measured: a report that cannot be kept is not worth a run.
    if (options.Plot) {
        if (const auto problem = check::PlotPathProblem(*options.Plot)) {
            streams.Err() << check::ProgramName << ": " << *problem << "\n"
                          << "Run with --help for more information.\n";
            return streams.Finish(2);
        }
    }
    return streams.Finish(Check(options, streams));
}
