#pragma once
// Forward real-to-complex transforms over FFTW (single precision).
//
// A CFFT_R2C owns an input buffer of n floats and an output buffer of n/2 + 1 complex bins that
// the caller fills and reads directly. The transform is FFTW's unnormalised forward transform:
// bin k = sum over j of x[j] * e^(-2 pi i j k / n).
//
// FFTW plans are made once per size and kept for the program's life; every CFFT_R2C of that size
// runs the same plan on its own buffers, so the buffers of two objects are always distinct.
#include <string>

namespace kxFFTAPI {

// One complex bin: the real and the imaginary part.
struct Complex {
    float re;
    float im;
};

class CFFT_R2C {
public:
    CFFT_R2C() = default;
    virtual ~CFFT_R2C();
    CFFT_R2C(const CFFT_R2C&) = delete;
    CFFT_R2C& operator=(const CFFT_R2C&) = delete;

    // Makes the transform of n real points (any earlier one is released first). Both buffers
    // start zeroed. On failure the object is left empty (size 0, no buffers), the answer is
    // false and ErrorText() says why.
    bool Create(int n);

    // Transforms the input buffer into the output buffer; the input is left as it was.
    // Throws std::runtime_error when there is no transform (Create failed or was never called).
    void Run();

    bool Valid() const { return size_ > 0; }
    int Size() const { return size_; }
    // Number of complex bins in the output: Size() / 2 + 1 (0 when empty).
    int OutputSize() const { return outputSize_; }
    float* Input() { return input_; }
    const float* Input() const { return input_; }
    Complex* Output() { return output_; }
    const Complex* Output() const { return output_; }
    const std::string& ErrorText() const { return error_; }

private:
    void Release();

    int size_ = 0;
    int outputSize_ = 0;
    float* input_ = nullptr;
    Complex* output_ = nullptr;
    void* plan_ = nullptr;  // the shared FFTW plan of this size; owned by the plan cache
    std::string error_;
};

}  // namespace kxFFTAPI
