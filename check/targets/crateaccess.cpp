/*
 * Wraps the C interface of the crate system in objects that release what they open and turn a
 * nonzero status into a CrateError naming the step. A CrateServer holds one connection record,
 * which its methods share: Crates lists serials, Modules reopens the record on one crate, and
 * ApplySyncType goes through a separate LTR021 record with the same address and port. An
 * OpenedModule takes the address and port from the server and then keeps its own record.
 */
#include "targets/crateaccess.h"

#include <cstring>

#include "moduleconfig.h"
#include "system/errortext.h"

namespace check {

// A step with status -8 reads "step: text (status -8)"; with status 0 the step stands alone, as
// there is no library text to add.
CrateError::CrateError(const std::string& step, std::int32_t status)
    : std::runtime_error(status == 0 ? step : step + ": " + StatusText(status)), Status(status) {}

std::string StatusText(std::int32_t status) {
    const std::string code = "(status " + std::to_string(status) + ")";
    // Not a call the interface requires: used when the provider has it, else the status stands
    // alone.
    static const ErrorTextCall text = FindErrorText();
    // The lookup runs once, on the first call, and its result is kept, null included.
    if (text == nullptr) {
        return "failed " + code;
    }
    return std::string(text(status)) + " " + code;
}

std::string ModuleName(std::uint16_t id) {
    if (id == Ltr11ModuleId) {
        return "LTR11";
    }
    if (id == SyncModuleId) {
        return "LTR021";
    }
    if (id == 0) {
        return "";
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text = "0x";
    // Four digits come out whatever the value, highest first: 0x002A is shifted by 12, 8, 4 and 0
    // and gives "0x002a".
    for (int shift = 12; shift >= 0; shift -= 4) {
        text.push_back(hex[(id >> shift) & 0xF]);
    }
    return text;
}

// The field starts zeroed, so a short serial is padded; one longer than SerialSize is cut without
// notice.
std::array<char, SerialSize> SerialField(const std::string& serial) {
    std::array<char, SerialSize> field{};
    std::memcpy(field.data(), serial.data(), std::min<std::size_t>(serial.size(), SerialSize));
    return field;
}

CrateServer::CrateServer(const std::optional<ServerEndpoint>& server) {
    LTR_Init(&connection_);
    // Written into the record after LTR_Init, so any provider of the interface connects there.
    if (server) {
        connection_.ServerAddress = server->Address;
        connection_.ServerPort = server->Port;
    }
    connection_.Channel = 0;
    const std::int32_t status = LTR_Open(&connection_);
    if (status != 0) {
        throw CrateError("no crate server at " + Where() + ": LTR_Open", status);
    }
}

// The interface has no close call for a connection record: LTR_Init on it releases the
// connection it holds.
CrateServer::~CrateServer() {
    LTR_Init(&connection_);
}

std::string EndpointText(std::uint32_t address, std::uint16_t port) {
    // Host order: the most significant octet is written first.
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF) + ":" +
           std::to_string(port);
}

std::string LibraryDefaultServer() {
    LtrConnection connection{};
    LTR_Init(&connection); // fills in the defaults; opens nothing
    return EndpointText(connection.ServerAddress, connection.ServerPort);
}

std::string CrateServer::Where() const {
    return EndpointText(connection_.ServerAddress, connection_.ServerPort);
}

std::vector<std::string> CrateServer::Crates() {
    char serials[CrateTableSize][SerialSize] = {};
    const std::int32_t status = LTR_GetCrates(&connection_, serials);
    if (status != 0) {
        throw CrateError("listing the crates of " + Where() + ": LTR_GetCrates", status);
    }
    std::vector<std::string> crates;
    for (const auto& serial : serials) {
        // An entry that starts with a zero is unused. The length is bounded because a serial that
        // fills its field has no end mark.
        if (serial[0] != '\0') {
            crates.emplace_back(serial, strnlen(serial, SerialSize));
        }
    }
    return crates;
}

// Overwrites the serial in the shared record and opens it again, so afterwards the record names
// this crate. OpenTargets calls Crates before this, while the record names no crate.
SlotIds CrateServer::Modules(const std::string& serial) {
    const auto field = SerialField(serial);
    std::memcpy(connection_.CrateSerial, field.data(), SerialSize);
    connection_.Channel = 0;
    std::int32_t status = LTR_Open(&connection_);
    if (status != 0) {
        throw CrateError("opening crate " + serial + ": LTR_Open", status);
    }
    SlotIds ids{};
    status = LTR_GetCrateModules(&connection_, ids.data());
    if (status != 0) {
        throw CrateError("listing the modules of crate " + serial + ": LTR_GetCrateModules",
                         status);
    }
    return ids;
}

void CrateServer::ApplySyncType(const std::string& serial, std::int32_t type) {
    Ltr021Record unit{};
    LTR021_Init(&unit);
    const auto field = SerialField(serial);
    std::int32_t status =
        LTR021_Open(&unit, connection_.ServerAddress, connection_.ServerPort, field.data());
    if (status != 0) {
        // The record is a plain local with no destructor to close it, so it is closed by hand
        // before the throw.
        LTR021_Close(&unit);
        throw CrateError("opening the LTR021 of crate " + serial + ": LTR021_Open", status);
    }
    status = LTR021_SetCrateSyncType(&unit, type);
    // Closed before the status is looked at, so the unit is released whether or not the setting
    // succeeded.
    LTR021_Close(&unit);
    if (status != 0) {
        throw CrateError("setting the sync type of crate " + serial + ": LTR021_SetCrateSyncType",
                         status);
    }
}

OpenedModule::OpenedModule(const CrateServer& server, const std::string& serial, std::int32_t slot,
                           const ModuleSettings& settings)
    : slot_(slot) {
    LTR11_Init(&record_);
    const auto field = SerialField(serial);
    std::int32_t status = LTR11_Open(&record_, server.Address(), server.Port(), field.data(), slot);
    if (status != 0) {
        // The destructor does not run for an object whose constructor throws, so both failure
        // paths here close the record themselves.
        LTR11_Close(&record_);
        throw CrateError("opening the LTR11 in slot " + std::to_string(slot) + " of crate " +
                             serial + ": LTR11_Open",
                         status);
    }
    // The settings have to be in the record before LTR11_SetADC, which is given nothing else.
    WriteModuleConfiguration(record_, settings.Channels, settings.Divider, settings.Prescaler);
    status = LTR11_SetADC(&record_);
    if (status != 0) {
        LTR11_Close(&record_);
        throw CrateError("configuring the LTR11 in slot " + std::to_string(slot) + " (" +
                             std::to_string(settings.Channels) +
                             (settings.Channels == 1 ? " channel" : " channels") + ", prescaler " +
                             std::to_string(settings.Prescaler) + ", divider " +
                             std::to_string(settings.Divider) + "): LTR11_SetADC",
                         status);
    }
}

OpenedModule::~OpenedModule() {
    LTR11_Close(&record_);
}

} // namespace check
