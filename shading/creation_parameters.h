// The parameters every instance is created with. The shader has no settings, so an instance
// keeps them unless a copy brings another instance's values.
#pragma once

inline constexpr double kCreationSpareWeight = 0.1;  // read by nothing
inline constexpr double kCreationLambertShare = 0.5; // a
inline constexpr double kCreationLobeWeight = 0.7;   // b
