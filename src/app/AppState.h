#pragma once

// Process-wide flags of the launch sequence.
namespace AppState {
// False at launch; true from 0.5 s after the launch steps.
extern bool initialFileListLoadComplete;
} // namespace AppState
