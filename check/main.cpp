// ltr11-synch-check: the window's sync measurement without the window, for scripts and lab
// automation. Exit status: 0 pass, 1 fail, 2 usage error, 3 crate-system failure.
#include <iostream>

#include "crateaccess.h"
#include "listing.h"
#include "measurement.h"
#include "options.h"
#include "programinfo.h"
#include "report.h"
#include "stopsignal.h"

int main(int argc, char** argv) {
    const check::ParsedCommandLine command = check::ParseCommandLine(argc, argv);
    if (!command.Parsed) {
        return command.ExitCode;
    }
    const check::Options& options = *command.Parsed;
    check::InstallStopSignals();
    try {
        check::CrateServer server(options.Server);
        if (options.List) {
            const auto crates = check::ReadCrates(server);
            if (options.Json) {
                std::cout << check::DocumentText(check::ListingDocument(crates));
            } else {
                check::WriteListing(std::cout, crates);
            }
            return 0;
        }
        return check::Measure(options, server);
    } catch (const check::CrateError& e) {
        std::cerr << check::ProgramName << ": " << e.what() << "\n";
        return 3;
    } catch (const std::exception& e) {
        std::cerr << check::ProgramName << ": " << e.what() << "\n";
        return 3;
    }
}
