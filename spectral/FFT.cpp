#include "spectral/FFT.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace VedudIzura
{

// Each plan owns its own work arrays, so a transform through new-array execute never writes
// past the caller's n floats, never destroys the caller's input (FFTW's c2r would), and needs
// no allocation after the plan exists.
struct FFTPlan
{
    int n = 0;
    fftwf_plan forward = nullptr;    // real (n) -> half complex (n / 2 + 1)
    fftwf_plan inverse = nullptr;    // half complex -> real
    float* real = nullptr;           // n + 2 floats: staging for unaligned real arrays
    fftwf_complex* spectrum = nullptr;   // n / 2 + 1 complex values
};

namespace
{
void make_planner_thread_safe_once()
{
    static std::once_flag once;
    std::call_once (once, [] { fftwf_make_planner_thread_safe(); });
}

void destroy_plan (FFTPlan* plan)
{
    if (plan == nullptr)
        return;
    if (plan->forward != nullptr)
        fftwf_destroy_plan (plan->forward);
    if (plan->inverse != nullptr)
        fftwf_destroy_plan (plan->inverse);
    fftwf_free (plan->real);
    fftwf_free (plan->spectrum);
    delete plan;
}

// New-array execute needs arrays aligned like the ones the plan was made with.
bool aligned_like_plan (const FFTPlan& plan, const float* p)
{
    return fftwf_alignment_of (const_cast<float*> (p)) == fftwf_alignment_of (plan.real);
}
} // namespace

FFT::~FFT()
{
    fft_cleanup (*this);
}

float* fft_new_array (int n)
{
    const size_t count = size_t (std::max (n, 0)) + 2;
    return static_cast<float*> (fftwf_malloc (count * sizeof (float)));
}

void fft_free_array (float* array)
{
    fftwf_free (array);
}

FFTPlan* fft_plan_for_size (FFT& fft, int n)
{
    auto it = fft.plans.find (n);
    if (it != fft.plans.end() && it->second != nullptr)
        return it->second;

    if (n < 2 || n % 2 != 0)
        return nullptr;

    make_planner_thread_safe_once();

    auto* plan = new FFTPlan;
    plan->n = n;
    plan->real = fft_new_array (n);
    plan->spectrum = static_cast<fftwf_complex*> (fftwf_malloc (size_t (n / 2 + 1) * sizeof (fftwf_complex)));
    if (plan->real != nullptr && plan->spectrum != nullptr)
    {
        plan->forward = fftwf_plan_dft_r2c_1d (n, plan->real, plan->spectrum, FFTW_ESTIMATE);
        plan->inverse = fftwf_plan_dft_c2r_1d (n, plan->spectrum, plan->real, FFTW_ESTIMATE);
    }
    if (plan->forward == nullptr || plan->inverse == nullptr)
    {
        destroy_plan (plan);
        return nullptr;
    }
    fft.plans[n] = plan;
    return plan;
}

float* fft_forward_real (FFT& fft, int n, const float* in, float* out, float* scratch, int& scratch_size)
{
    FFTPlan* plan = fft_plan_for_size (fft, n);

    if (scratch_size < n)
    {
        fft_free_array (scratch);
        scratch = fft_new_array (n);
        scratch_size = n;
    }
    if (plan == nullptr)
        return scratch;

    const float* source = in;
    if (! aligned_like_plan (*plan, in))
    {
        std::memcpy (plan->real, in, size_t (n) * sizeof (float));
        source = plan->real;
    }
    // r2c keeps its input (FFTW's default for this kind), so the caller's array is safe here.
    fftwf_execute_dft_r2c (plan->forward, const_cast<float*> (source), plan->spectrum);

    const float* s = reinterpret_cast<const float*> (plan->spectrum);
    out[0] = s[0];
    out[1] = s[n];
    std::memcpy (out + 2, s + 2, size_t (n - 2) * sizeof (float));
    return scratch;
}

void fft_inverse_real (FFT& fft, int n, const float* in, float* out, float* /*scratch*/)
{
    FFTPlan* plan = fft_plan_for_size (fft, n);
    if (plan == nullptr)
        return;

    float* s = reinterpret_cast<float*> (plan->spectrum);
    s[0] = in[0];
    s[1] = 0;
    std::memcpy (s + 2, in + 2, size_t (n - 2) * sizeof (float));
    s[n] = in[1];
    s[n + 1] = 0;

    if (aligned_like_plan (*plan, out))
    {
        fftwf_execute_dft_c2r (plan->inverse, plan->spectrum, out);
    }
    else
    {
        fftwf_execute_dft_c2r (plan->inverse, plan->spectrum, plan->real);
        std::memcpy (out, plan->real, size_t (n) * sizeof (float));
    }
}

void fft_cleanup (FFT& fft)
{
    for (auto& entry : fft.plans)
        destroy_plan (entry.second);
    fft.plans.clear();
}

} // namespace VedudIzura
