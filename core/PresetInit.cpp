/*
 * Builds the "INIT" sound as XML text from constants alone, without asking the processor for
 * anything. The first call of initDocumentText runs buildInit, and later calls return the same
 * stored string. buildInit turns the ordered pairs from initParameters into "param" elements, then
 * appends the envelope curves, the LFO curves, the modulation table and an empty "models" element.
 * The three kinds of curve share one writer, segments. Elements land in the text in the order they
 * are created, so moving a block or a table entry changes the document.
 */
#include "core/PresetDocument.h"

namespace PresetDocument
{
namespace
{
    using Values = std::vector<std::pair<juce::String, juce::String>>;

    // Appends without looking for an earlier entry, so an id added twice would end up as two
    // "param" elements.
    void add (Values& v, const juce::String& id, const juce::String& value) { v.emplace_back (id, value); }

    // The values are display texts such as "+0.00 dB" or "1/16", not normalised numbers, so their
    // spelling matters. A vector of pairs keeps the order of the calls, which a map sorted by id
    // would lose.
    Values initParameters()
    {
        Values v;

        add (v, "MM row", "21");
        const char* destinations[] = { "Morph Vector Y", "VCA Lev", "Pitch", "Morph Vector Y", "Morph Vector Y" };
        for (int route = 0; route < 5; ++route)
        {
            const auto prefix = "MM" + juce::String (route) + " ";
            add (v, prefix + "enable", "On");
            add (v, prefix + "destination", destinations[route]);
            add (v, prefix + "intensity", "1.00");
        }
        // Four entries against the five routes above: "MM0 cc" is "14.00", "MM3 cc" is "17.00",
        // and no "MM4 cc" is written.
        for (int cc = 0; cc < 4; ++cc)
            add (v, "MM" + juce::String (cc) + " cc", juce::String (14 + cc) + ".00");
        add (v, "MM freq", "1.03");
        add (v, "MM freq sync", "1/16");
        add (v, "MM sync", "Off");

        for (int i = 1; i <= 4; ++i)
        {
            const auto lfo = "LFO" + juce::String (i) + " ";
            add (v, lfo + "freq", "0.97");
            add (v, lfo + "freq sync", "1/16");
            add (v, lfo + "sync", "Off");
            add (v, lfo + "reset", "Off");
            const auto eg = "EG" + juce::String (i) + " ";
            add (v, eg + "attack", "0");
            add (v, eg + "decay", "0");
            add (v, eg + "sustain", "1.00");
            add (v, eg + "release", "100");
            add (v, eg + "legato", "Off");
        }

        for (const auto& [id, value] : Values {
                 { "FLT1 mode", "0.00" }, { "FLT1 bp", "Off" }, { "FLT1 4pole", "Off" }, { "FLT1 cutoff", "19969" }, { "FLT1 res", "0.00" },
                 { "MASTER level", "+0.00 dB" }, { "MASTER pan", "0.00" }, { "MASTER coarse", "0" }, { "MASTER fine", "0" },
                 { "bendup", "48" }, { "benddown", "48" }, { "bpm", "120" }, { "polyphony", "poly" }, { "midi mode", "MIDI" },
                 { "fretless octave", "4" }, { "fretless snap", "On" }, { "fretless pitch lock", "Off" },
                 { "fretless auto octave", "Off" }, { "fretless scale", "chromatic" }, { "fretless root note", "C" },
                 { "fretless base note", "B" }, { "fretless speed", "0.25" }, { "fretless width", "13" },
                 { "fretless height", "1" }, { "models", "2" }, { "model1", "/Synth/Saw Lead" },
                 { "model2", "/Synth/Thick Saws" }, { "model3", "/Synth/Thick Saws" }, { "model4", "/Synth/Sparkle" },
                 { "model1_amp", "1.00" }, { "model2_amp", "1.00" }, { "model3_amp", "1.00" }, { "model4_amp", "1.00" },
                 { "portamento", "0" }, { "portamento control", "Off" }, { "morph linear", "On" }, { "vector x", "0.00" },
                 { "vector y", "0.00" }, { "MFX reverb type", "0.00" }, { "display blobby", "1.00" }, { "display frets", "On" },
                 { "display note names", "On" }, { "display blobby colour", "1.00" }, { "display blobby size", "0.00" },
                 { "ARP enabled", "Off" }, { "ARP direction", "Up" }, { "ARP octave", "1 OCT" }, { "ARP division", "1/8" },
                 { "ARP latch", "Lat Off" }, { "ARP swing", "0.00" }, { "ARP length", "4" }, { "ARP track", "1" },
                 { "ARP ratchet", "0" }, { "ARP chance", "0.00" } })
            add (v, id, value);

        const char* stepIds[] = { "ARP State", "ARP Velocity", "ARP Pitch", "ARP CC1", "ARP CC2", "ARP Duration", "ARP Expr" };
        const char* stepValues[] = { "On", "0.50", "0.00", "0.00", "0.00", "1/16", "0.50" };
        // The outer loop runs over steps, so the seven values of step 0 ("ARP State 0" to "ARP
        // Expr 0") come before those of step 1. Swapping the loops would group them by id and
        // change the order, though not the 112 entries themselves.
        for (int step = 0; step < 16; ++step)
            for (size_t k = 0; k < std::size (stepIds); ++k)
                add (v, juce::String (stepIds[k]) + " " + juce::String (step), stepValues[k]);

        for (const auto& [id, value] : Values {
                 { "MFX_DS mix", "0.00" }, { "MFX_DS mode", "Soft Clip" }, { "MFX_DS overdrive", "0.00" },
                 { "MFX_DS saturation", "0.00" }, { "MFX_DS gain", "+0.00 dB" }, { "MFX_DS enable", "Off" },
                 { "MFX_CHR mix", "0.00" }, { "MFX_CHR rate", "0.70" }, { "MFX_CHR depth", "13" }, { "MFX_CHR crossmix", "300" },
                 { "MFX_CHR hicut", "500" }, { "MFX_CHR level", "8" }, { "MFX_CHR enable", "Off" },
                 { "MFX_DLY mix", "0.00" }, { "MFX_DLY delay left", "500" }, { "MFX_DLY delay left sync", "1/16" },
                 { "MFX_DLY delay right", "500" }, { "MFX_DLY delay right sync", "1/16" }, { "MFX_DLY feedback", "30" },
                 { "MFX_DLY sync left", "Off" }, { "MFX_DLY sync right", "Off" }, { "MFX_DLY enable", "Off" },
                 { "MFX_SHM mix", "0.00" }, { "MFX_SHM position", "0.00" }, { "MFX_SHM size", "0.50" }, { "MFX_SHM pitch", "0.00" },
                 { "MFX_SHM density", "0.99" }, { "MFX_SHM texture", "0.70" }, { "MFX_SHM feedback", "0.00" },
                 { "MFX_SHM blend", "0.50" }, { "MFX_SHM enable", "Off" }, { "MFX_SHM spread", "0.00" }, { "MFX_SHM reverb", "0.50" },
                 { "MFX_RVB mix", "0.00" }, { "MFX_RVB decay", "1.00" }, { "MFX_RVB predelay", "0.00" }, { "MFX_RVB lowcut", "0.00" },
                 { "MFX_RVB width", "1.00" }, { "MFX_RVB enable", "Off" } })
            add (v, id, value);

        return v;
    }

    struct S { double start, end, curvature, length; };

    // Takes "size" from the list itself, so the count cannot drift from the number of "segment"
    // children. Attributes such as "eg" or "lfo" are left to the caller.
    void segments (juce::XmlElement& curve, std::initializer_list<S> list)
    {
        curve.setAttribute ("size", (int) list.size());
        for (const auto& s : list)
        {
            // The new element belongs to curve; the pointer is just for filling it in and must not
            // be deleted.
            auto* e = curve.createNewChildElement ("segment");
            e->setAttribute ("initialValue", s.start);
            e->setAttribute ("finalValue", s.end);
            e->setAttribute ("curvature", s.curvature);
            e->setAttribute ("lengthSamples", s.length);
        }
    }

    juce::String buildInit()
    {
        juce::XmlElement root (rootTag);
        // Written from a double. hasVersionOne compares the attribute as a number, so it does not
        // depend on whether the text reads "1" or "1.0".
        root.setAttribute ("version", 1.0);
        root.setAttribute ("name", "INIT");
        root.setAttribute ("category", "Synth");

        for (const auto& [id, value] : initParameters())
        {
            auto* p = root.createNewChildElement ("param");
            p->setAttribute ("id", id);
            p->setAttribute ("value", value);
        }

        for (int eg = 0; eg < 4; ++eg)
        {
            auto* curve = root.createNewChildElement ("eg_curve");
            curve->setAttribute ("eg", eg);
            // segments sets "size" again to the same 4. Setting it here first fixes its place
            // between "eg" and "sample_rate", since a repeated setAttribute replaces the value
            // where it stands.
            curve->setAttribute ("size", 4);
            curve->setAttribute ("sample_rate", 44100.0);
            // The level jumps from 0 to 1 in no time, stays at 1, then falls to 0 over about 4410
            // samples, a tenth of a second at the 44100 rate above. The third length, -1, is no
            // real duration, so these lengths cannot simply be summed. The float literal widens to
            // 4409.99951171875, the single-precision value, rather than to 4409.9995.
            segments (*curve, { { 0, 1, 0, 0 }, { 1, 1, 0, 0 }, { 1, 1, 0, -1 }, { 1, 0, 0, (double) 4409.9995f } });
        }

        for (int lfo = 0; lfo < 4; ++lfo)
        {
            auto* curve = root.createNewChildElement ("lfo_curve");
            curve->setAttribute ("lfo", lfo);
            // Each segment starts where the one before ends (0.5, 1, 0.5, 0) and the last returns
            // to 0.5, so the cycle repeats without a jump. The lengths add up to 44100: 10432 +
            // 11828 + 11400 + 10440. Changing one of them alters the length of the whole cycle.
            segments (*curve, { { 0.5, 1, 2, 10432 }, { 1, 0.5, -2, 11828 }, { 0.5, 0, 2, 11400 }, { 0, 0.5, -2, 10440 } });
        }

        auto* matrix = root.createNewChildElement ("mod_matrix");
        // All 24 sources are written, each with a "destinations" element and a transform curve,
        // even where nothing is routed.
        for (int row = 0; row < 24; ++row)
        {
            auto* source = matrix->createNewChildElement ("mod_source");
            source->setAttribute ("source", row);
            auto* destinations = source->createNewChildElement ("destinations");

            const auto route = [destinations] (const char* destination, bool editable) {
                auto* d = destinations->createNewChildElement ("destination");
                d->setAttribute ("destination_index", destination);
                d->setAttribute ("mod_intensity", 1.0);
                d->setAttribute ("enabled", 1);
                d->setAttribute ("editable", editable ? 1 : 0);
            };

            // Six rows get a destination and the other 18 keep an empty list. Here the "VCA Lev"
            // and "Pitch" routes are marked as not editable, the "Morph Vector Y" ones as
            // editable.
            if (row == 4 || row == 10)
                route ("VCA Lev", false);
            else if (row == 12 || row == 14 || row == 17)
                route ("Morph Vector Y", true);
            else if (row == 22)
                route ("Pitch", false);

            auto* transform = source->createNewChildElement ("transform_curve");
            // Both shapes span 127 in total. Row 17 stays at 0 for the first 19, rises to 1 over
            // the next 87, reaching it at 106, and holds 1 for the last 21; the other rows rise
            // over the full 127.
            if (row == 17)
                segments (*transform, { { 0, 0, 0, 19 }, { 0, 1, 0, 87 }, { 1, 1, 0, 21 } });
            else
                segments (*transform, { { 0, 1, 0, 127 } });
        }

        root.createNewChildElement ("models");

        juce::XmlElement::TextFormat format;
        // JUCE ends lines with a carriage return and a newline unless told otherwise; this leaves
        // a bare newline.
        format.newLineChars = "\n";
        return root.toString (format);
    }
} // namespace

const juce::String& initDocumentText()
{
    // Initialisation of a function-local static runs once even when several threads make the first
    // call together. The reference stays valid until static objects are destroyed at exit.
    static const juce::String text = buildInit();
    return text;
}
} // namespace PresetDocument
