// A decoder rendered in pieces gives the samples it gives in one go, while its pitch moves from
// piece to piece (as a voice's modulated pitch moves from control block to control block).
#include "SoundTestSupport.h"

#include <gtest/gtest.h>

using namespace sound_test;

TEST (DecoderCuts, PiecesGiveTheSameSamplesAsWholeBlocks)
{
    for (const int piece : { 1, 16, 23, 32 })
    {
        SCOPED_TRACE (piece);
        DecoderRig whole ({ lumivane::fixtures::one_partial (440.0f, 0.5, true) });
        DecoderRig cut ({ lumivane::fixtures::one_partial (440.0f, 0.5, true) });
        whole.note (1046.5f);
        cut.note (1046.5f);

        std::vector<float> a, b;
        for (int k = 0; k < 2000; ++k)
        {
            // A vibrato, one pitch per 64 samples, near the rendered pitch and away from it.
            const float f = 1046.5f * std::pow (2.0f, 0.04f * std::sin (0.02f * (float) k));
            const auto x = whole.render_at (64, f);
            a.insert (a.end(), x.begin(), x.end());
            for (int done = 0; done < 64; done += piece)
            {
                const auto y = cut.render_at ((size_t) std::min (piece, 64 - done), f);
                b.insert (b.end(), y.begin(), y.end());
            }
        }
        ASSERT_EQ (a.size(), b.size());
        int first = -1;
        for (size_t i = 0; i < a.size() && first < 0; ++i)
            if (a[i] != b[i])
                first = (int) i;
        EXPECT_EQ (first, -1);
        EXPECT_EQ (whole.decoder.stats().copied_samples, cut.decoder.stats().copied_samples);
    }
}
