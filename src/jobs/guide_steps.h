#pragma once
// The guide's steps around imports: the mapping after a catalogue import,
// and the guide refresh that the imports and the playlist tasks start.
namespace orvane {

struct AppState;

// Installs them in the application state; run once by the set-up step.
void install_guide_steps(AppState& state);

}  // namespace orvane
