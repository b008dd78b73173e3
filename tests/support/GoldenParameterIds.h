#pragma once

#include <string>
#include <vector>

namespace lumivane::test
{
// Every parameter id in the host's order, which is also the order of a stored preset. The list
// grows section by section as each module registers its parameters.
inline const std::vector<std::string>& goldenParameterIds()
{
    static const std::vector<std::string> ids {
        // core
        "MASTER level", "MASTER pan", "MASTER coarse", "MASTER fine", "bendup", "benddown", "bpm", "polyphony",
        "midi mode", "fretless octave", "fretless snap", "fretless pitch lock", "fretless auto octave", "fretless scale",
        "fretless root note", "fretless base note", "fretless speed", "fretless width", "fretless height", "models",
        "model1", "model2", "model3", "model4", "model1_amp", "model2_amp", "model3_amp", "model4_amp",
        "model1_solo", "model2_solo", "model3_solo", "model4_solo", "portamento", "portamento control",
        "morph linear", "vector x", "vector y", "MFX reverb type", "display blobby", "display frets",
        "display note names", "display blobby colour", "display blobby size", "loop level",
    };
    return ids;
}
} // namespace lumivane::test
