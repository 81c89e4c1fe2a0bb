#include <cstdio>

// Placeholder until the tool lands.
int main() {
    std::puts("usage: vesk-facts [--json] FILE...");
    return 2;
}
