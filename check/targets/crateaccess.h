// The crate-system steps of a check, each reporting its failure with the step and the library
// status: connecting to the crate server, listing crates and slots, setting the sync type, and
// opening and configuring an LTR11 the way START does.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/options.h"
#include "crateinterface.h"
#include "cratestate.h"

namespace check {

// A crate-system failure: exit status 3. what() names the step; Status is the library's, 0 when
// the failure is the tool's own finding (a slot without an LTR11, say).
class CrateError : public std::runtime_error {
public:
    CrateError(const std::string& step, std::int32_t status);
    std::int32_t Status;
};

// "127.0.0.1:40711" for an address in host order and a port.
std::string EndpointText(std::uint32_t address, std::uint16_t port);

// The crate server the library's LTR_Init fills in (its built-in default, or what its own
// settings, such as LTR_SERVER for this project's library, name).
std::string LibraryDefaultServer();

// "connection lost (status -8)"
std::string StatusText(std::int32_t status);

using SlotIds = std::array<std::uint16_t, SlotCount>; // entry i: slot i + 1

struct CrateInfo {
    std::string Serial;
    SlotIds Ids{};
    bool ModulesKnown = false; // false when the crate could not be opened or listed
    std::int32_t Status = 0;   // of the failed step then
};

// "LTR11", "LTR021", "0x1234" or "" for an empty slot.
std::string ModuleName(std::uint16_t id);

// A connection to the crate server: LTR_Init, the given server written into the record, then
// LTR_Open with no crate.
class CrateServer {
public:
    explicit CrateServer(const std::optional<ServerEndpoint>& server);
    ~CrateServer();
    CrateServer(const CrateServer&) = delete;
    CrateServer& operator=(const CrateServer&) = delete;

    std::uint32_t Address() const { return connection_.ServerAddress; }
    std::uint16_t Port() const { return connection_.ServerPort; }
    std::string Where() const; // "127.0.0.1:40711"

    std::vector<std::string> Crates();
    // Opens the crate on this connection and reads its module identifiers; throws on failure.
    SlotIds Modules(const std::string& serial);
    // The unit's four calls; throws when one of them fails.
    void ApplySyncType(const std::string& serial, std::int32_t type);

private:
    LtrConnection connection_{};
};

// The serial as the library's 16 characters: zero-filled, no end mark when exactly 16 long.
std::array<char, SerialSize> SerialField(const std::string& serial);

struct ModuleSettings {
    std::int32_t Channels = 0;
    std::int32_t Prescaler = 0;
    std::int32_t Divider = 0;
};

// One LTR11 opened and configured as START does it (LTR11_Init, LTR11_Open, the configuration,
// LTR11_SetADC); closed when the object goes.
class OpenedModule {
public:
    OpenedModule(const CrateServer& server, const std::string& serial, std::int32_t slot,
                 const ModuleSettings& settings);
    ~OpenedModule();
    OpenedModule(const OpenedModule&) = delete;
    OpenedModule& operator=(const OpenedModule&) = delete;

    Ltr11Record& Record() { return record_; }
    std::int32_t Slot() const { return slot_; }

private:
    Ltr11Record record_{};
    std::int32_t slot_ = 0;
};

} // namespace check
