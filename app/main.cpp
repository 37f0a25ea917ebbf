#include <cstdio>

int main()
{
    std::printf("tessaly %s\n", "1.0.0");
    std::printf("Built so far: the foundation core (text, hashes, log, system helpers).\n");
    std::printf("The main window is not built yet.\n");
    return 0;
}
