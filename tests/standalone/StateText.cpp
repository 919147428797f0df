// Prints the plug-in's state as JUCE's standalone program saved it in its settings file
// (the value "filterState": the state's byte count, a dot, then JUCE's own base-64 of the
// bytes, six bits to a character from the lowest bit up), so that a test can read it.
// Prints nothing, and fails, when the file holds no state.
// Usage: cg_state_text SETTINGS_FILE
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;

    std::ifstream in (argv[1], std::ios::binary);
    const std::string text { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    const auto name = text.find ("name=\"filterState\"");
    const auto start = name == std::string::npos ? name : text.find ("val=\"", name);

    if (start == std::string::npos)
        return 1;

    const auto value = text.substr (start + 5, text.find ('"', start + 5) - start - 5);
    const auto dot = value.find ('.');

    if (dot == std::string::npos || dot == 0)
        return 1;

    static const std::string table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto size = std::stoul (value.substr (0, dot));
    std::string bytes;
    unsigned long bits = 0;
    int count = 0;

    for (auto c : value.substr (dot + 1))
    {
        const auto digit = table.find (c);

        if (digit == std::string::npos)
            return 1;

        bits |= (unsigned long) digit << count;
        count += 6;

        for (; count >= 8; count -= 8, bits >>= 8)
            bytes += (char) (bits & 0xff);
    }

    if (bytes.size() < size)
        return 1;

    std::cout << bytes.substr (0, size) << '\n';
    return 0;
}
