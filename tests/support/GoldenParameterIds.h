/*
 * Supplies one fixed table of parameter ids against which a test can check the names and positions
 * of the real parameters. An entry's place in the vector is its index, so the order carries as
 * much meaning as the text: inserting, removing or moving one id shifts the expected index of
 * those behind it. The table is written out in full rather than generated, which keeps it
 * independent of the code that registers the parameters. The function is inline, so all test
 * sources that include it share a single list.
 */
#pragma once

#include <string>
#include <vector>

namespace lumivane::test
{
// Every parameter id in the host's order, which is also the order of a stored preset. The list
// grows section by section as each module registers its parameters.
inline const std::vector<std::string>& goldenParameterIds()
{
    // The regular sections let an index be worked out by hand. The MM section fills 0 to 22; each
    // LFO and EG pair then takes 4 + 5 = 9 entries, so "LFO1 freq" is 23, "LFO2 freq" is 32 and
    // "FLT1 mode" is 23 + 4 * 9 = 59. The core section starts at 64 and ARP at 108. After ten
    // general ARP entries, step n starts at 118 + 7 * n, which puts "ARP Velocity 3" at 118 + 21 +
    // 1 = 140. The effects run from 230 to 268, making 269 ids in all.
    static const std::vector<std::string> ids {
        // MM
        "MM row",
        "MM0 enable", "MM0 destination", "MM0 intensity", "MM1 enable", "MM1 destination", "MM1 intensity",
        "MM2 enable", "MM2 destination", "MM2 intensity", "MM3 enable", "MM3 destination", "MM3 intensity",
        "MM4 enable", "MM4 destination", "MM4 intensity",
        "MM0 cc", "MM1 cc", "MM2 cc", "MM3 cc", "MM freq", "MM freq sync", "MM sync",
        // LFO1
        "LFO1 freq", "LFO1 freq sync", "LFO1 sync", "LFO1 reset",
        // EG1 (each "EGn" section follows its "LFOn" section)
        "EG1 attack", "EG1 decay", "EG1 sustain", "EG1 release", "EG1 legato",
        // LFO2
        "LFO2 freq", "LFO2 freq sync", "LFO2 sync", "LFO2 reset",
        // EG2
        "EG2 attack", "EG2 decay", "EG2 sustain", "EG2 release", "EG2 legato",
        // LFO3
        "LFO3 freq", "LFO3 freq sync", "LFO3 sync", "LFO3 reset",
        // EG3
        "EG3 attack", "EG3 decay", "EG3 sustain", "EG3 release", "EG3 legato",
        // LFO4
        "LFO4 freq", "LFO4 freq sync", "LFO4 sync", "LFO4 reset",
        // EG4
        "EG4 attack", "EG4 decay", "EG4 sustain", "EG4 release", "EG4 legato",
        // FLT1
        "FLT1 mode", "FLT1 bp", "FLT1 4pole", "FLT1 cutoff", "FLT1 res",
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
        "MFX_SHM mix", "MFX_SHM position", "MFX_SHM size", "MFX_SHM pitch", "MFX_SHM density", "MFX_SHM texture",
        "MFX_SHM feedback", "MFX_SHM blend", "MFX_SHM enable", "MFX_SHM spread", "MFX_SHM reverb",
        "MFX_RVB mix", "MFX_RVB decay", "MFX_RVB predelay", "MFX_RVB lowcut", "MFX_RVB width", "MFX_RVB enable",
    };
    // The vector is built on the first call and lives until the program ends, so callers may keep
    // the reference. It must stay unsorted: by text, "ARP State 10" would come before "ARP State
    // 2". Spelling, case and spaces are part of each id, and the prefixes do not always tell the
    // section: "MFX reverb type" stands among the core entries, far from "MFX_RVB mix".
    return ids;
}
} // namespace lumivane::test
