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
        // ARP
        "ARP enabled", "ARP direction", "ARP octave", "ARP division", "ARP latch", "ARP swing", "ARP length",
        "ARP track", "ARP ratchet", "ARP chance",
        "ARP State 0", "ARP Velocity 0", "ARP Pitch 0", "ARP CC1 0", "ARP CC2 0", "ARP Duration 0", "ARP Expr 0",
        "ARP State 1", "ARP Velocity 1", "ARP Pitch 1", "ARP CC1 1", "ARP CC2 1", "ARP Duration 1", "ARP Expr 1",
        "ARP State 2", "ARP Velocity 2", "ARP Pitch 2", "ARP CC1 2", "ARP CC2 2", "ARP Duration 2", "ARP Expr 2",
        "ARP State 3", "ARP Velocity 3", "ARP Pitch 3", "ARP CC1 3", "ARP CC2 3", "ARP Duration 3", "ARP Expr 3",
        "ARP State 4", "ARP Velocity 4", "ARP Pitch 4", "ARP CC1 4", "ARP CC2 4", "ARP Duration 4", "ARP Expr 4",
        "ARP State 5", "ARP Velocity 5", "ARP Pitch 5", "ARP CC1 5", "ARP CC2 5", "ARP Duration 5", "ARP Expr 5",
        "ARP State 6", "ARP Velocity 6", "ARP Pitch 6", "ARP CC1 6", "ARP CC2 6", "ARP Duration 6", "ARP Expr 6",
        "ARP State 7", "ARP Velocity 7", "ARP Pitch 7", "ARP CC1 7", "ARP CC2 7", "ARP Duration 7", "ARP Expr 7",
        "ARP State 8", "ARP Velocity 8", "ARP Pitch 8", "ARP CC1 8", "ARP CC2 8", "ARP Duration 8", "ARP Expr 8",
        "ARP State 9", "ARP Velocity 9", "ARP Pitch 9", "ARP CC1 9", "ARP CC2 9", "ARP Duration 9", "ARP Expr 9",
        "ARP State 10", "ARP Velocity 10", "ARP Pitch 10", "ARP CC1 10", "ARP CC2 10", "ARP Duration 10", "ARP Expr 10",
        "ARP State 11", "ARP Velocity 11", "ARP Pitch 11", "ARP CC1 11", "ARP CC2 11", "ARP Duration 11", "ARP Expr 11",
        "ARP State 12", "ARP Velocity 12", "ARP Pitch 12", "ARP CC1 12", "ARP CC2 12", "ARP Duration 12", "ARP Expr 12",
        "ARP State 13", "ARP Velocity 13", "ARP Pitch 13", "ARP CC1 13", "ARP CC2 13", "ARP Duration 13", "ARP Expr 13",
        "ARP State 14", "ARP Velocity 14", "ARP Pitch 14", "ARP CC1 14", "ARP CC2 14", "ARP Duration 14", "ARP Expr 14",
        "ARP State 15", "ARP Velocity 15", "ARP Pitch 15", "ARP CC1 15", "ARP CC2 15", "ARP Duration 15", "ARP Expr 15",
        // effects
        "MFX_DS mix", "MFX_DS mode", "MFX_DS overdrive", "MFX_DS saturation", "MFX_DS gain", "MFX_DS enable",
        "MFX_CHR mix", "MFX_CHR rate", "MFX_CHR depth", "MFX_CHR crossmix", "MFX_CHR hicut", "MFX_CHR level",
        "MFX_CHR enable",
        "MFX_DLY mix", "MFX_DLY delay left", "MFX_DLY delay left sync", "MFX_DLY delay right", "MFX_DLY delay right sync",
        "MFX_DLY feedback", "MFX_DLY sync left", "MFX_DLY sync right", "MFX_DLY enable",
    };
    return ids;
}
} // namespace lumivane::test
