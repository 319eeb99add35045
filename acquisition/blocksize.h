// How many data words the worker asks for in one block: a quarter second over all channels.
#pragma once

#include <cstdint>

// ChannelRate (kHz) x 250, formed exactly and rounded to the nearest integer, an exact half to
// the even neighbour. Out of the 32-bit range (or not a number) it saturates (0 for NaN).
std::int32_t FramesPerBlock(double channelRate);

// FramesPerBlock x ChannelCount in 32-bit arithmetic, wrapping like the hardware word would.
std::int32_t BlockSize(std::int32_t framesPerBlock, std::int32_t channelCount);

// The word count actually handed to the receive: never 0 (a rate that rounds to no frame asks
// for one frame, so the receive waits instead of returning at once), never more than
// `capacity` (then the largest whole number of frames that fits), never negative.
std::int32_t WordsToRequest(std::int32_t framesPerBlock, std::int32_t channelCount,
                            std::int32_t capacity);
