#pragma once

#include "platform/audio/dsp/AlignedAllocator.h"
#include "platform/audio/dsp/BiquadCoefficients.h"

#include <vector>

namespace dsp {

// A chain of second-order sections run over non-interleaved float channels in place. Coefficients, state and the
// signal between sections are double precision, which keeps low, narrow sections exact at 44.1 kHz and above. The
// sections are direct form I: their memory is the signal itself, not a coefficient-dependent mix of it, so a
// coefficient change reached linearly over the next block (a convex blend of two stable sections stays stable)
// glides without a transient. Identity sections cost nothing.
//
// Each section waits on its own last output every sample, so one section at a time leaves the processor idle most
// of the time. Instead, groups of consecutive sections run as a wavefront: section c of a group works on sample
// t - c while section c - 1 works on t - c + 1, so every section of the group advances in one step, two channels of
// several sections side by side in each vector register (the widest the processor has, chosen at prepare).
// A cascade of a few sections gains little from that and pays for laying the signal out in pairs: its sections run
// one after another on each sample, straight from and into the float channels, their memory held in registers.
class BiquadCascade {
public:
    // Allocates state for the sections and channels; every section starts as the identity. Longer blocks than
    // maxFrames are processed in pieces, each piece gliding a share of a change.
    void prepare(int sections, int channels, int maxFrames = 4096);
    int sections() const { return static_cast<int>(target_.size()); }
    int channels() const { return channels_; }

    // The section's new target, reached over the next process() call. // real-time
    void setCoefficients(int section, const BiquadCoefficients& coefficients) noexcept;
    const BiquadCoefficients& coefficients(int section) const noexcept { return target_[section]; }
    // Jumps to the targets without a ramp (after prepare or reset, when there is nothing to glide from).
    void snapToTargets() noexcept;

    // Filters min(numChannels, channels()) channels of `frames` samples in place. // real-time
    void process(float* const* channels, int numChannels, int frames) noexcept;
    // Clears the filter memory; coefficients stay. // real-time
    void reset() noexcept;

    // Sections per vector register of the wavefront: 1 (two doubles, any processor) or 2 (AVX2 with FMA).
    // prepare() picks the widest the processor runs; tests and benchmarks may ask for a narrower one. Returns the
    // width in use.
    int useWidth(int sectionsPerRegister) noexcept;
    int width() const noexcept { return width_; }
    static int widestWidth() noexcept;

    // The most vector registers of sections in one wavefront group.
    static constexpr int kMostRegisters = 4;
    // Doubles in the widest register.
    static constexpr int kWidestLanes = 4;

    // Cascades of at most this many running sections take the direct path.
    static constexpr int kMostDirect = 3;

    // The direct path's sections: their coefficients, and the memory of up to two pairs of channels side by side,
    // filled before and read after a kernel runs.
    struct alignas(64) Direct {
        double from[5][kMostDirect];  // b0, b1, b2, a1, a2 at the start of the piece
        double delta[5][kMostDirect]; // change per sample, when ramping
        double y1[kMostDirect][kWidestLanes];
        double y2[kMostDirect][kWidestLanes];
        double x1[kWidestLanes]; // last inputs of the first section
        double x2[kWidestLanes];
        float* lanes[kWidestLanes]; // the channels, one per lane (a spare for a missing one)
    };

    // One wavefront group: its coefficients and memory laid out register by register (two channels of each of
    // the register's sections; section j of the group sits in register j % registers), filled before and read
    // after a kernel runs.
    struct alignas(64) Group {
        double from[5][kMostRegisters][kWidestLanes];  // b0, b1, b2, a1, a2 at the start of the piece
        double delta[5][kMostRegisters][kWidestLanes]; // change per sample, when ramping
        double position[kMostRegisters][kWidestLanes]; // the lane's section index within the group
        double y1[kMostRegisters][kWidestLanes];       // last output of each section
        double y2[kMostRegisters][kWidestLanes];       // the one before
        double x1[kWidestLanes];                       // last inputs of the register-0 sections
        double x2[kWidestLanes];
        int first = 0;     // index into the list of sections that run
        int count = 0;     // sections of the group; the rest of its lanes are identities
        int registers = 1; // in use
        int kernel = 0;    // which kernel of the width: registers, ramp, shared feedback
    };

private:
    typedef double Lanes __attribute__((vector_size(16)));
    struct State {
        Lanes x1, x2; // last two inputs
        Lanes y1, y2; // last two outputs
    };
    // Runs one group over `frames` frames of the signal (pairs of doubles, one per channel). // real-time
    using GroupKernel = void (*)(Group& group, double* signal, int frames) noexcept;
    // Moves a pair of float channels (right may be null) into the signal and back. // real-time
    using Interleave = void (*)(const float* left, const float* right, double* signal, int frames) noexcept;
    using Deinterleave = void (*)(const double* signal, float* left, float* right, int frames) noexcept;
    using DirectKernel = void (*)(Direct& direct, int frames) noexcept;
    struct Kernels {
        GroupKernel groups[kMostRegisters * 4];
        // [pairs - 1][sections - 1][ramp]; the second pair only where a register holds four doubles.
        DirectKernel direct[2][kMostDirect][2];
        Interleave interleave;
        Deinterleave deinterleave;
    };
    static const Kernels* kernelsFor(int width) noexcept;

    // Lists the sections that run and lays their coefficients out in groups, for a piece of `frames`. // real-time
    void planGroups(int frames) noexcept;
    // Whether the section's memory in every lane is its input's (an identity that may be left out). // real-time
    bool isTransparent(int section) const noexcept;
    void runGroup(Group& group, State* row, int frames) noexcept;
    // Runs the active sections over `pairs` pairs of channels starting at `first`. // real-time
    void runDirect(float* const* channels, int count, int first, int pairs, int frames) noexcept;
    // Sets each section's input memory from the one before (the cascade's input for the first). // real-time
    void chainMemory(State* row, Lanes in1, Lanes in2) noexcept;
    void processPiece(float* const* channels, int count, int frames) noexcept;
    void clearDecayedState() noexcept;
    bool allIdentity() const noexcept;

    int channels_ = 0;
    std::vector<BiquadCoefficients> current_;
    std::vector<BiquadCoefficients> target_;
    std::vector<State> state_;  // one row of sections per pair of channels
    std::vector<Lanes> signal_; // scratch: one pair of channels in double precision
    std::vector<int> active_;   // the sections that are not the identity, in order
    std::vector<Group, AlignedAllocator<Group>> groups_;
    std::vector<Direct, AlignedAllocator<Direct>> direct_; // one
    std::vector<float> spare_;                             // stands in for a missing channel of a pair
    int activeCount_ = 0;
    int groupCount_ = 0;
    bool planned_ = false; // the groups hold the current coefficients, steady
    const Kernels* kernels_ = nullptr; // for the width in use
    int width_ = 1;
    int maxFrames_ = 0;
    bool ramping_ = false;
    bool identity_ = true; // every current section is the identity
};

} // namespace dsp
