// The game's own pseudo-random generator: glibc's rand() computed in plain
// 32-bit integers, so that the ball's dots come out the same with any C
// library (a browser's C library has another rand).
//
// glibc's default generator is an additive lagged-Fibonacci one over 31
// words (r[i] = r[i-31] + r[i-3]), seeded by a Lehmer sequence and run 310
// times before its first output; each output drops the lowest bit.
#include "render/render.h"

// Words of state and the lag between the two taps.
static const int RAND_DEGREE = 31;
static const int RAND_SEPARATION = 3;

// The generator's state: the word ring and the two taps into it.
struct SteadyRand {
    int32_t words[RAND_DEGREE];
    int front;   // index of the tap that is added to and read
    int rear;    // index of the tap that is added
    bool seeded; // false until the first call or steady_srand
};

static SteadyRand generator;

// Advances the ring once and returns the new word, as glibc's random_r.
static int32_t next_word()
{
    int32_t *w = generator.words;
    w[generator.front] = (int32_t)((uint32_t)w[generator.front] + (uint32_t)w[generator.rear]);
    int32_t word = w[generator.front];
    generator.front = (generator.front + 1) % RAND_DEGREE;
    generator.rear = (generator.rear + 1) % RAND_DEGREE;
    return word;
}

void steady_srand(uint32_t seed)
{
    // glibc treats seed 0 as 1; 16807 * word % (2^31 - 1) by Schrage's
    // method stays inside 32 bits, with C's truncating division on the
    // signed word (a seed above 2^31 - 1 starts negative, as in glibc).
    int32_t word = seed == 0 ? 1 : (int32_t)seed;
    generator.words[0] = word;
    for (int i = 1; i < RAND_DEGREE; i++) {
        int32_t hi = word / 127773;
        int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0)
            word += 2147483647;
        generator.words[i] = word;
    }
    generator.front = RAND_SEPARATION;
    generator.rear = 0;
    generator.seeded = true;
    for (int i = 0; i < 10 * RAND_DEGREE; i++)
        next_word();
}

int32_t steady_rand()
{
    // A generator never seeded behaves as if seeded with 1, as rand() does.
    if (!generator.seeded)
        steady_srand(1);
    return (int32_t)((uint32_t)next_word() >> 1);
}
