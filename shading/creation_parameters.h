// The parameters every instance is created with. The shader has no settings, so an instance
// keeps them unless a copy brings another instance's values.
#pragma once

inline constexpr double kCreationSpareWeight = 0.1;  // read by nothing
inline constexpr double kCreationLambertShare = 0.5; // a
inline constexpr double kCreationLobeWeight = 0.7;   // b

// The attenuation base h = (1 - a) × b of an instance as created, and its logarithm, formed by
// the very call evaluation would otherwise make for every sample. Every instance the host creates
// has this base, so evaluation seldom needs a logarithm of its own. The module forms it once as
// the library loads, in the same floating-point environment as evaluation.
struct KnownLogarithm {
    double base;
    double logarithm;
};
extern const KnownLogarithm kCreationLogarithm;
