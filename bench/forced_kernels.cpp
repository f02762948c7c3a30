// satbeep with its kernels chosen: `forced_kernels SET FILE N THRESHOLD`
// runs the decoder on the instruction set named (plain, sse2, avx, avx512)
// in place of the widest this processor has, to measure each on one machine.
#include "instruction_sets.h"
#include "program_start.h"

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fputs("usage: forced_kernels plain|sse2|avx|avx512 FILE N THRESHOLD\n", stderr);
        return 2;
    }
    for (InstructionSet set : kInstructionSets) {
        if (std::strcmp(argv[1], instructionSetName(set)) != 0)
            continue;
        if (!runsHere(set)) {
            std::fprintf(stderr, "forced_kernels: %s does not run on this processor\n", argv[1]);
            return 2;
        }
        useInstructionSet(set);
        argv[1] = argv[0];
        return runDecoder(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "forced_kernels: no instruction set '%s'\n", argv[1]);
    return 2;
}
