#pragma once

#include <cmath>

// Second-order section in transposed direct form II, designed by the bilinear transform.
// Fc is the frequency divided by the sample rate; the gain matters to the peak and shelf types.
class Biquad
{
public:
    enum Type
    {
        lowpass = 0,
        highpass,
        bandpass,
        notch,
        peak,
        lowshelf,
        highshelf
    };

    // Passes its input unchanged until designed.
    Biquad() = default;
    Biquad (int type, double Fc, double Q, double peakGainDB);

    void setType (int type);
    void setQ (double Q);
    void setFc (double Fc);
    void setPeakGain (double peakGainDB);
    void setBiquad (int type, double Fc, double Q, double peakGainDB);

    void clearState() noexcept { z1 = z2 = 0.0; }

    double process (double in) noexcept
    {
        const double out = a0 * in + z1;
        z1 = flush (a1 * in + z2 - b1 * out);
        z2 = flush (a2 * in - b2 * out);
        return out;
    }

    // count samples in place, left through a and right through b, each as process takes them;
    // the two sections run side by side.
    static void processPair (Biquad& a, Biquad& b, double* left, double* right, int count) noexcept;

    int getType() const noexcept { return type; }
    double getFc() const noexcept { return Fc; }
    double getQ() const noexcept { return Q; }
    double getPeakGain() const noexcept { return peakGain; }

    // Feed-forward a0..a2 and feedback b1, b2 (the leading feedback coefficient is 1).
    double a0 = 1.0, a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0;

private:
    // Decaying states are cut before they turn denormal; a state that is not a number goes too.
    static double flush (double v) noexcept
    {
        constexpr double tiny = (double) 1e-8f;
        return std::abs (v) > tiny ? v : 0.0;
    }

    void calcBiquad() noexcept;

    int type = lowpass;
    double Fc = 0.5, Q = 0.707, peakGain = 0.0;
    double z1 = 0.0, z2 = 0.0;
};
