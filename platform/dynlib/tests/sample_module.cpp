// A tiny module for the loader tests: one exported function.
extern "C" __attribute__((visibility("default"))) int SampleModuleAnswer()
{
    return 42;
}
