/*
 * Turns Scala scale text into a list of tones, and a scale plus a keyboard mapping into a table of
 * pitches by note number. Text passes line by line through a small state machine, which hands tone
 * lines to the tone parser; the finished definition then goes to the table constructor. Both
 * stages share one unit: a tone's value is its height above the root in octaves, plus 1. Bad input
 * is reported by throwing TuningError, so a caller gets either a complete scale or table, or none.
 */
#include "core/Tunings.h"

#include "core/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace Tunings
{
namespace
{
    // Text after the digits is ignored, so " 12 notes" gives 12. Text without a leading number and
    // numbers too large for 64 bits both give 0, which the callers reject as a count or a ratio
    // part.
    std::int64_t leadingInteger (const std::string& text)
    {
        size_t i = 0;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r'))
            ++i;

        std::int64_t value = 0;
        const auto result = std::from_chars (text.data() + i, text.data() + text.size(), value);
        return result.ec == std::errc() ? value : 0;
    }

    std::string invalidToneMessage (const std::string& line, int lineNumber)
    {
        std::string message = "Invalid tone in SCL file.";
        if (lineNumber >= 0)
            message += "Line " + std::to_string (lineNumber) + ".";
        message += " Line is '" + line + "'.";
        return message;
    }

    enum class State
    {
        header,
        count,
        tones,
        done
    };
} // namespace

// Writes the default member values out as KBM text, so that rawText describes the same mapping as
// the fields.
KeyMapping::KeyMapping()
{
    std::ostringstream stream;
    // The global locale could group digits or use a decimal comma, which would change the text.
    stream.imbue (std::locale::classic());
    stream << "! Default KBM file\n"
           << size << "\n"
           << firstNote << "\n"
           << lastNote << "\n"
           << middleNote << "\n"
           << referenceNote << "\n"
           << referenceFrequency << "\n"
           << octaveDegree << "\n";
    rawText = stream.str();
}

double parseCents (const std::string& text)
{
    // Read without the locale; NaN for a text that holds no finite number ("nan.", "inf.", 1e999).
    return quarn::readNumber (std::string_view (text)).value_or (std::numeric_limits<double>::quiet_NaN());
}

ScaleTone parseTone (const std::string& line, int lineNumber)
{
    ScaleTone tone;
    tone.text = line;
    tone.line = lineNumber;

    // A point anywhere in the line selects cents; without one the line is a ratio or a whole
    // number.
    if (line.find ('.') != std::string::npos)
    {
        tone.kind = ScaleTone::kindCents;
        tone.cents = parseCents (line);
        if (! std::isfinite (tone.cents))
            throw TuningError (invalidToneMessage (line, lineNumber));
        // The 1 is added here and taken off again by the table: 1200 cents gives 2.0, and 1.0 is
        // the root.
        tone.value = tone.cents / 1200.0 + 1.0;
        return tone;
    }

    tone.kind = ScaleTone::kindRatio;
    const auto slash = line.find ('/');
    if (slash != std::string::npos)
    {
        tone.numerator = leadingInteger (line.substr (0, slash));
        tone.denominator = leadingInteger (line.substr (slash + 1));
    }
    else
    {
        tone.numerator = leadingInteger (line);
        // A whole number is a ratio over 1, so "2" is an octave.
        tone.denominator = 1;
    }

    // A ratio must be positive: the logarithm of any other is no pitch.
    if (tone.numerator <= 0 || tone.denominator <= 0)
        throw TuningError (invalidToneMessage (line, lineNumber));

    // The division by the natural logarithm of 2 makes this a base-2 logarithm: 3/2 gives about
    // 701.955 cents and a value of about 1.585.
    tone.cents = std::log ((double) tone.numerator / (double) tone.denominator) * 1200.0 / 0.6931471805599453;
    tone.value = tone.cents / 1200.0 + 1.0;
    return tone;
}

ScaleDefinition readScala (std::istream& input)
{
    ScaleDefinition scale;
    State state = State::header;
    int lineCount = 0;
    std::string line;

    while (std::getline (input, line))
    {
        scale.rawText += line + "\n";
        // Comment lines count too, so the number in an error message matches the line in the text.
        ++lineCount;

        // Blank lines are skipped only among the tones. Before them a blank line is taken as an
        // empty description, or as a count of 0, which throws. Lines after the last tone go into
        // rawText but are not parsed.
        if ((state == State::tones && line.empty()) || (! line.empty() && line[0] == '!') || state == State::done)
            continue;

        switch (state)
        {
            case State::header:
                scale.description = line;
                state = State::count;
                break;

            case State::count:
                scale.count = (int) leadingInteger (line);
                state = State::tones;
                if (scale.count <= 0)
                    throw TuningError ("Invalid SCL note count.");
                break;

            case State::tones:
                scale.tones.push_back (parseTone (line, lineCount));
                if ((int) scale.tones.size() == scale.count)
                    state = State::done;
                break;

            // Not reached, since the test above skips lines in this state; it keeps the switch
            // complete.
            case State::done:
                break;
        }
    }

    if (state == State::header || state == State::count)
        throw TuningError ("Incomplete SCL content. Only able to read " + std::to_string (lineCount)
                           + " lines of data. Found content up to "
                           + (state == State::header ? "reading header." : "reading scale count."));

    if (state == State::tones && (int) scale.tones.size() < scale.count)
        throw TuningError ("Read fewer notes than count in file. Count = " + std::to_string (scale.count)
                           + " notes. Array size = " + std::to_string (scale.tones.size()));

    return scale;
}

ScaleDefinition parseScalaText (const std::string& text)
{
    std::istringstream stream (text);
    auto scale = readScala (stream);
    scale.name = "Scale from patch";
    return scale;
}

// The root is implied and not listed, so the twelve tones are eleven steps in cents and the
// closing 2/1, whose pitch is the scale's period.
const std::string& twelveToneEqualTemperamentText()
{
    static const std::string text = "! 12 Tone Equal Temperament.scl\n"
                                    "!\n"
                                    "12 Tone Equal Temperament | ED2-12 - Equal division of harmonic 2 into 12 parts\n"
                                    " 12\n"
                                    "!\n"
                                    " 100.00000\n"
                                    " 200.00000\n"
                                    " 300.00000\n"
                                    " 400.00000\n"
                                    " 500.00000\n"
                                    " 600.00000\n"
                                    " 700.00000\n"
                                    " 800.00000\n"
                                    " 900.00000\n"
                                    " 1000.00000\n"
                                    " 1100.00000\n"
                                    " 2/1\n";
    return text;
}
} // namespace Tunings

namespace
{
// Remainder and quotient rounded towards minus infinity.
int positiveModulo (int a, int b) noexcept
{
    const int r = a % b;
    return r < 0 ? r + b : r;
}

// Taking the remainder off first makes the division exact. With b = 12, a = -1 has remainder 11
// and quotient -1, so notes below the root fall in the period beneath it. b must be positive.
int floorDivide (int a, int b) noexcept
{
    return (a - positiveModulo (a, b)) / b;
}
} // namespace

// Works on copies, because the scale may be lengthened below while the members keep the
// definitions as given. Expects the scale to hold as many tones as its count, as readScala
// ensures.
TuningTable::TuningTable (const Tunings::ScaleDefinition& s, const Tunings::KeyMapping& k) : scale (s), mapping (k)
{
    using Tunings::TuningError;

    auto S = s;
    auto K = k;

    if (S.count < 1)
        throw TuningError ("Unable to tune to a scale with no notes. Your scale provided " + std::to_string (S.count)
                           + " notes.");

    if (! K.keys.empty())
    {
        // Finds how many periods of the scale the largest mapped degree needs: degree 14 on 12
        // tones needs 2, degree 12 only 1. Unmapped keys, at -1, never raise it.
        double periods = 1.0;
        for (const int key : K.keys)
            periods = std::max (periods, std::ceil ((double) key / (double) S.count));

        const int o = (int) periods;
        if (o > 1)
        {
            // A copy, since the loop appends to S.tones while reading the base. In the second
            // period of an octave scale, 200 cents becomes 1400.
            const auto base = S.tones;
            const double periodCents = base.back().cents;
            for (int t = 1; t < o; ++t)
            {
                for (auto tone : base)
                {
                    tone.cents += t * periodCents;
                    tone.value = tone.cents / 1200.0 + 1.0;
                    S.tones.push_back (tone);
                }
            }
            S.count *= o;
            K.octaveDegree = K.octaveDegree == 0 ? S.count : K.octaveDegree * o;
        }
    }

    // Also keeps the lookup of tone octaveDegree further down within the list.
    if (S.count < K.octaveDegree)
        throw TuningError ("Unable to apply mapping of size " + std::to_string (K.octaveDegree)
                           + " to smaller scale of size " + std::to_string (S.count));

    const int N = S.count;
    const double P = S.tones[(size_t) (N - 1)].value - 1.0;
    const auto c = [&] (int j) { return j == 0 ? 0.0 : S.tones[(size_t) (j - 1)].value - 1.0; };
    // Extends the scale in both directions, in octaves. In twelve-tone equal temperament degree -1
    // is -1 + 11/12, one semitone below the root.
    const auto pitch = [&] (int d) { return P * floorDivide (d, N) + c (positiveModulo (d, N)); };
    const int M = K.size;

    int referenceDegree = 0;
    if (M >= 1)
    {
        const int keyIndex = positiveModulo (K.referenceNote - K.middleNote, M);
        // Keys beyond the end of the list count as unmapped, like those marked -1.
        referenceDegree = keyIndex < (int) K.keys.size() ? K.keys[(size_t) keyIndex] : -1;
        if (referenceDegree == -1)
            throw TuningError ("Keyboard mapping is tuning an unmapped key. Your tuning mapping is mapping key "
                               + std::to_string (K.referenceNote) + " as the tuning constant note, but that is scale note "
                               + std::to_string (keyIndex) + " given your scale root of " + std::to_string (K.middleNote)
                               + " which your mapping does not assign. Please set your tuning constant note to a mapped key.");
    }
    else
    {
        referenceDegree = K.referenceNote - K.middleNote;
    }

    const double centre = pitch (referenceDegree);
    const double L = std::log (K.referenceRatio) / std::log (2.0);

    for (int i = 0; i < numPositions; ++i)
    {
        const int n = i - positionOffset;
        const int key = n - K.middleNote;
        double log2 = 0.0;
        int position = 0;

        if (n == K.referenceNote)
        {
            log2 = L;
            position = positiveModulo (referenceDegree, N);
        }
        else if (M == 0)
        {
            log2 = L + pitch (key) - centre;
            position = positiveModulo (key, N);
        }
        else
        {
            const int p = positiveModulo (key, M);
            const int q = floorDivide (key, M);
            const int Q = p < (int) K.keys.size() ? K.keys[(size_t) p] : -1;

            if (Q < 0)
            {
                // An unmapped note is marked by position -1; its pitch, an octave below the
                // reference ratio, is merely a finite filler that passes the range check.
                position = -1;
                log2 = L - 1.0;
            }
            else if (Q > N)
            {
                throw TuningError ("Mapping KBM note longer than scale; key=" + std::to_string (Q)
                                   + " scale count=" + std::to_string (N));
            }
            else if (K.octaveDegree <= 0 || K.octaveDegree == M)
            {
                const int d = q * M + Q;
                log2 = L + pitch (d) - centre;
                position = positiveModulo (d, N);
            }
            else
            {
                const int D = K.octaveDegree;
                const auto cPrime = [&] (int j) { return S.tones[(size_t) (j - 1)].value - 1.0; };
                if (Q >= 1)
                {
                    // With 7 keys mapped onto 12 equal tones and an octave degree of 12, key 8 has
                    // q = 1 and p = 1; if that entry is degree 2, it lies 1 + 2/12 octaves above
                    // the root.
                    log2 = L + P * q + cPrime (Q) - centre;
                    position = positiveModulo (Q, N);
                }
                else
                {
                    // Degree 0 has no entry in the tones, so it is reached as tone D of the period
                    // below. When D equals N this comes to P * q.
                    log2 = L + P * (q - 1) + cPrime (D) - centre;
                    position = positiveModulo (D, N);
                }
            }
        }

        log2Ratios[i] = log2;
        ratios[i] = std::pow (2.0, log2);
        scalePositions[i] = position;

        // Tones of many thousand octaves leave the double range: such a table plays no note.
        if (! (std::isfinite (log2) && ratios[i] > 0.0 && std::isfinite (ratios[i])))
            throw TuningError ("Scale puts note " + std::to_string (n) + " outside the range of frequencies.");
    }
}
