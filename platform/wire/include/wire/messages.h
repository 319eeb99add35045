// Messages of the crate-server protocol. Both the client libraries and the emulator speak
// exactly these; platform/wire/ is the only place that turns them into bytes and back.
//
// A connection starts with Hello from the client and HelloReply from the server. Every frame is
//   u32 payload length | u16 message type | u16 flags (0) | u32 request id | payload
// in little-endian order. Requests carry a non-zero id chosen by the client; the reply to a
// request carries the same id. Unsolicited server frames (Data, Overflow) carry id 0.
#pragma once

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

namespace wire {

inline constexpr std::uint32_t kMagic = 0x4C545243; // "LTRC"
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 12;
// Hard upper bound on a payload; a header announcing more is refused before anything is read.
inline constexpr std::uint32_t kMaxPayload = 256 * 1024;
inline constexpr std::size_t kSerialSize = 16;
inline constexpr std::size_t kMaxCrates = 16;
inline constexpr std::size_t kSlotsPerCrate = 16;
inline constexpr std::size_t kChannelTableSize = 32;
inline constexpr std::size_t kRangeCount = 4;
// Fixed part of a Data payload (sequence, first word index, count) and the size of one word.
inline constexpr std::size_t kDataHeaderSize = 16;
inline constexpr std::size_t kDataWordSize = 8;
inline constexpr std::uint32_t kMaxDataWordsPerFrame =
    static_cast<std::uint32_t>((kMaxPayload - kDataHeaderSize) / kDataWordSize);

using Serial = std::array<char, kSerialSize>;

enum class MessageType : std::uint16_t {
    Hello = 1,
    HelloReply = 2,
    StatusReply = 3,
    OpenCrate = 10,
    GetCrates = 11,
    CrateList = 12,
    GetModules = 13,
    ModuleList = 14,
    OpenModule = 20,
    ModuleOpened = 21,
    SetAdc = 30,
    AdcReply = 31,
    StartAcquisition = 32,
    StopAcquisition = 33,
    Data = 40,
    Overflow = 41,
    SetSyncType = 50,
};

// Client -> server, first frame of every connection.
struct Hello {
    std::uint32_t magic = kMagic;
    std::uint16_t version = kVersion;
};

// Server -> client, answer to Hello. status 0 = accepted.
struct HelloReply {
    std::uint32_t magic = kMagic;
    std::uint16_t version = kVersion;
    std::int32_t status = 0;
};

// Server -> client: the outcome of a request that returns nothing else.
struct StatusReply {
    std::int32_t status = 0;
};

// Client -> server: address a crate (empty serial: the server itself) on a channel.
// Answered with StatusReply.
struct OpenCrate {
    Serial serial{};
    std::uint16_t channel = 0;
};

// Client -> server. Answered with CrateList.
struct GetCrates {};

struct CrateList {
    std::int32_t status = 0;
    std::vector<Serial> serials; // at most kMaxCrates
};

// Client -> server, on a connection that addresses a crate. Answered with ModuleList.
struct GetModules {};

struct ModuleList {
    std::int32_t status = 0;
    std::array<std::uint16_t, kSlotsPerCrate> ids{};
};

enum class ModuleKind : std::uint16_t {
    Ltr11 = 0x0B0B,
    Ltr021 = 0x1515,
};

// Client -> server: take a module for this connection. For the synchronisation unit slot 0
// means "wherever it sits". Answered with ModuleOpened.
struct OpenModule {
    ModuleKind kind = ModuleKind::Ltr11;
    Serial serial{};
    std::uint16_t slot = 0;
};

// Per-range calibration of an LTR11 (see ltr11_words.h for how it is applied).
struct Calibration {
    double offset = 0.0; // in codes
    double gain = 1.0;
};

struct ModuleOpened {
    std::int32_t status = 0;
    std::uint16_t slot = 0;
    std::array<Calibration, kRangeCount> calibration{};
};

// Client -> server: the LTR11 configuration. Answered with AdcReply.
struct SetAdc {
    std::int32_t start_mode = 0;
    std::int32_t input_mode = 0;
    std::int32_t channel_count = 0;
    std::array<std::uint8_t, kChannelTableSize> channel_table{};
    std::int32_t adc_mode = 0;
    std::int32_t divider = 0;
    std::int32_t prescaler = 0;
};

struct AdcReply {
    std::int32_t status = 0;
    double channel_rate_khz = 0.0;
};

// Client -> server. Each answered with StatusReply. After the StatusReply of a stop no further
// Data frame is sent.
struct StartAcquisition {};
struct StopAcquisition {};

// Server -> client, unsolicited. Frames of one acquisition are numbered from 0 without gaps, and
// first_word is the index of the frame's first word since the start.
struct Data {
    std::uint32_t sequence = 0;
    std::uint64_t first_word = 0;
    std::vector<std::uint32_t> words; // as the module delivers them
    std::vector<std::uint32_t> marks; // time-mark word of each data word; same size as words
};

// Server -> client, unsolicited: the module lost data (the client fell behind). The acquisition
// is over; no Data frame follows.
struct Overflow {
    std::int32_t status = 0;
    std::uint64_t lost_at_word = 0;
};

// Client -> server, on a synchronisation-unit connection. Answered with StatusReply.
struct SetSyncType {
    std::int32_t type = 0;
};

using Message = std::variant<Hello, HelloReply, StatusReply, OpenCrate, GetCrates, CrateList,
                             GetModules, ModuleList, OpenModule, ModuleOpened, SetAdc, AdcReply,
                             StartAcquisition, StopAcquisition, Data, Overflow, SetSyncType>;

struct Envelope {
    std::uint32_t request_id = 0;
    Message message;
};

MessageType type_of(const Message& message);
const char* type_name(MessageType type);

} // namespace wire
