// The limit for bulk valuing: a plain C loop that reads standard input, adds one table
// entry per byte (GoN: A = 13 ... Z = -12, both cases) and writes each line's sum in
// decimal into a buffer that goes out in large blocks.
#include <cstdio>

int main() {
    static char in[1 << 20];
    static char out[(1 << 16) + 16];
    int table[256] = {};
    for (int i = 0; i < 26; ++i)
        table['A' + i] = table['a' + i] = 13 - i;
    std::size_t used = 0;
    std::size_t n;
    int sum = 0;
    while ((n = std::fread(in, 1, sizeof in, stdin)) > 0)
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(in[i]);
            if (c != '\n') {
                sum += table[c];
                continue;
            }
            char digits[12];
            int k = 0;
            unsigned v = sum < 0 ? 0u - unsigned(sum) : unsigned(sum);
            do
                digits[k++] = char('0' + v % 10);
            while ((v /= 10) != 0);
            if (sum < 0)
                out[used++] = '-';
            while (k > 0)
                out[used++] = digits[--k];
            out[used++] = '\n';
            sum = 0;
            if (used >= (1u << 16)) {
                std::fwrite(out, 1, used, stdout);
                used = 0;
            }
        }
    std::fwrite(out, 1, used, stdout);
    return 0;
}
