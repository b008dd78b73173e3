#include "effects/Biquad.h"

Biquad::Biquad (int newType, double newFc, double newQ, double peakGainDB)
{
    setBiquad (newType, newFc, newQ, peakGainDB);
    clearState();
}

void Biquad::setType (int newType)
{
    type = newType;
    calcBiquad();
}

void Biquad::setQ (double newQ)
{
    Q = newQ;
    calcBiquad();
}

void Biquad::setFc (double newFc)
{
    Fc = newFc;
    calcBiquad();
}

void Biquad::setPeakGain (double peakGainDB)
{
    peakGain = peakGainDB;
    calcBiquad();
}

void Biquad::setBiquad (int newType, double newFc, double newQ, double peakGainDB)
{
    type = newType;
    Q = newQ;
    Fc = newFc;
    peakGain = peakGainDB;
    calcBiquad();
}

void Biquad::calcBiquad() noexcept
{
    constexpr double pi = 3.141592653589793;
    const double sqrt2 = std::sqrt (2.0);
    const double V = std::pow (10.0, std::abs (peakGain) / 20.0);
    const double K = std::tan (pi * Fc);
    const double KK = K * K;
    double norm = 0.0;

    switch (type)
    {
        case lowpass:
            norm = 1.0 / (1.0 + K / Q + KK);
            a0 = KK * norm;
            a1 = 2.0 * a0;
            a2 = a0;
            b1 = 2.0 * (KK - 1.0) * norm;
            b2 = (1.0 - K / Q + KK) * norm;
            break;

        case highpass:
            norm = 1.0 / (1.0 + K / Q + KK);
            a0 = norm;
            a1 = -2.0 * a0;
            a2 = a0;
            b1 = 2.0 * (KK - 1.0) * norm;
            b2 = (1.0 - K / Q + KK) * norm;
            break;

        case bandpass:
            norm = 1.0 / (1.0 + K / Q + KK);
            a0 = K / Q * norm;
            a1 = 0.0;
            a2 = -a0;
            b1 = 2.0 * (KK - 1.0) * norm;
            b2 = (1.0 - K / Q + KK) * norm;
            break;

        case notch:
            norm = 1.0 / (1.0 + K / Q + KK);
            a0 = (1.0 + KK) * norm;
            a1 = 2.0 * (KK - 1.0) * norm;
            a2 = a0;
            b1 = a1;
            b2 = (1.0 - K / Q + KK) * norm;
            break;

        case peak:
            if (peakGain >= 0.0)
            {
                norm = 1.0 / (1.0 + K / Q + KK);
                a0 = (1.0 + V * K / Q + KK) * norm;
                a1 = 2.0 * (KK - 1.0) * norm;
                a2 = (1.0 - V * K / Q + KK) * norm;
                b1 = a1;
                b2 = (1.0 - K / Q + KK) * norm;
            }
            else
            {
                norm = 1.0 / (1.0 + V * K / Q + KK);
                a0 = (1.0 + K / Q + KK) * norm;
                a1 = 2.0 * (KK - 1.0) * norm;
                a2 = (1.0 - K / Q + KK) * norm;
                b1 = a1;
                b2 = (1.0 - V * K / Q + KK) * norm;
            }
            break;

        case lowshelf:
            if (peakGain >= 0.0)
            {
                norm = 1.0 / (1.0 + sqrt2 * K + KK);
                a0 = (1.0 + std::sqrt (2.0 * V) * K + V * KK) * norm;
                a1 = 2.0 * (V * KK - 1.0) * norm;
                a2 = (1.0 - std::sqrt (2.0 * V) * K + V * KK) * norm;
                b1 = 2.0 * (KK - 1.0) * norm;
                b2 = (1.0 - sqrt2 * K + KK) * norm;
            }
            else
            {
                norm = 1.0 / (1.0 + std::sqrt (2.0 * V) * K + V * KK);
                a0 = (1.0 + sqrt2 * K + KK) * norm;
                a1 = 2.0 * (KK - 1.0) * norm;
                a2 = (1.0 - sqrt2 * K + KK) * norm;
                b1 = 2.0 * (V * KK - 1.0) * norm;
                b2 = (1.0 - std::sqrt (2.0 * V) * K + V * KK) * norm;
            }
            break;

        case highshelf:
            if (peakGain >= 0.0)
            {
                norm = 1.0 / (1.0 + sqrt2 * K + KK);
                a0 = (V + std::sqrt (2.0 * V) * K + KK) * norm;
                a1 = 2.0 * (KK - V) * norm;
                a2 = (V - std::sqrt (2.0 * V) * K + KK) * norm;
                b1 = 2.0 * (KK - 1.0) * norm;
                b2 = (1.0 - sqrt2 * K + KK) * norm;
            }
            else
            {
                norm = 1.0 / (V + std::sqrt (2.0 * V) * K + KK);
                a0 = (1.0 + sqrt2 * K + KK) * norm;
                a1 = 2.0 * (KK - 1.0) * norm;
                a2 = (1.0 - sqrt2 * K + KK) * norm;
                b1 = 2.0 * (KK - V) * norm;
                b2 = (V - std::sqrt (2.0 * V) * K + KK) * norm;
            }
            break;

        default: // unknown type: coefficients stay
            break;
    }
}
