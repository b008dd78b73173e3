// Checks of the curves the engine's voices hold, for the curve editor and panel tests.
#pragma once

#include "core/SynthInstrument.h"
#include "core/VoiceManager.h"
#include "support/EditorHarness.h"
#include "ui/panels/SegmentCurveEditor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumivane::test
{
using SegmentList = quarn::MultiSegmentEnvelopeGenerator::SegmentList;
using CurveTarget = quarn::SegmentCurveEditor::Target;

inline SegmentList voiceCurve (TavorineAudioProcessor& p, CurveTarget target, int index, int voice)
{
    auto& v = p.getSynth().getInstrument().getVoiceManager().getVoice (voice);
    return target == CurveTarget::transformCurve ? v.getMatrix().getTransformCurve (index) : v.getLfo (index).getSegments();
}

inline SegmentList lengthsOnly (std::initializer_list<float> lengths)
{
    SegmentList list;
    for (float l : lengths)
        list.push_back ({ 0.0f, 0.0f, 0.0f, l });
    return list;
}

inline std::vector<float> lengthsOf (const SegmentList& list)
{
    std::vector<float> lengths;
    for (const auto& s : list)
        lengths.push_back (s.lengthSamples);
    return lengths;
}

// The list as the engine keeps a curve drawn in pixels: transform curves in whole steps summing
// to 127 (each length but the last truncated, the last taking the rest), LFO cycles fitted to the
// cycle table's length.
inline SegmentList engineForm (CurveTarget target, SegmentList list, int lfoTableLength)
{
    if (target == CurveTarget::lfoCurve)
    {
        quarn::MultiSegmentEnvelopeGenerator::fitSegmentLengths (list, lfoTableLength);
        return list;
    }
    float total = 0.0f;
    for (const auto& s : list)
        total = std::trunc (total + s.lengthSamples);
    float used = 0.0f;
    for (size_t i = 0; i + 1 < list.size(); ++i)
    {
        list[i].lengthSamples = std::trunc (list[i].lengthSamples / total * 127.0f);
        used += list[i].lengthSamples;
    }
    list.back().lengthSamples = 127.0f - used;
    return list;
}

inline int lengthSum (const SegmentList& list)
{
    double t = 0.0;
    for (const auto& s : list)
        t += s.lengthSamples;
    return (int) std::lround (t);
}

// Every voice holds exactly this curve.
inline ::testing::AssertionResult allVoicesHold (TavorineAudioProcessor& p, CurveTarget target, int index, const SegmentList& expected)
{
    for (int v = 0; v < quarn::VoiceManager::numVoices; ++v)
    {
        const auto held = voiceCurve (p, target, index, v);
        if (held != expected)
        {
            auto failure = ::testing::AssertionFailure() << "voice " << v << " holds";
            for (const auto& s : held)
                failure << " (" << s.initialValue << ", " << s.finalValue << ", " << s.curvature << ", " << s.lengthSamples << ")";
            failure << ", expected";
            for (const auto& s : expected)
                failure << " (" << s.initialValue << ", " << s.finalValue << ", " << s.curvature << ", " << s.lengthSamples << ")";
            return failure;
        }
    }
    return ::testing::AssertionSuccess();
}
} // namespace lumivane::test
