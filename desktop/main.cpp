// The desktop program. Until the window and scenes exist it only says so.
#include <cstdio>

int main()
{
    std::puts("keepfire: the desktop program has no window yet");
    return 0;
}
