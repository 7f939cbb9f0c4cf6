#include "kinds/image_kinds.h"

#include <algorithm>
#include <cstring>

#include "io/fatal_stop.h"
#include "snapshot/szx_zlib.h"
#include "text/option_text.h"

namespace mendle {

// In the order of the usage texts; found by kind, so any order works.
static const image_kind_row* const kind_rows[] = {
    &com_kind_row, &sna_kind_row, &tap_kind_row, &tzx_kind_row, &z80_kind_row, &szx_kind_row, &trd_kind_row,
    &scl_kind_row, &dsk_kind_row, &plain_kind_row,
};

kind_table image_kinds()
{
    return {kind_rows, std::size(kind_rows)};
}

const image_kind_row& kind_row(image_kind kind)
{
    for (const image_kind_row* row : kind_rows)
        if (row->kind == kind)
            return *row;
    return plain_kind_row;
}

// plain_kind counts only while kind is plain: kind plain with plain_kind com gives the command
// file row, but kind tap gives the tape row whatever plain_kind says.
const image_kind_row& row_for(const image_settings& settings)
{
    return kind_row(settings.kind == image_kind::plain ? settings.plain_kind : settings.kind);
}

image_settings settings_for_row(const image_settings& settings, const image_kind_row& row)
{
    image_settings taken = settings;
    taken.find_code_block = settings.find_code_block && row.takes_find;
    if (!row.takes_file)
        taken.file_name = nullptr;
    return taken;
}

merge_rules merge_rules_for(const image_settings& settings)
{
    const image_kind_row& row = row_for(settings);
    bool placed = row.places_records || settings_for_row(settings, row).find_code_block;
    return {row.takes_bank_space, !placed};
}

bool kind_supported(image_kind kind)
{
    if (!kind_row(kind).needs_zlib || zlib_available())
        return true;
    write_message("This build has no .SZX support\n");
    return false;
}

const image_kind_row* kind_for_option(std::string_view argument)
{
    for (const image_kind_row* row : kind_rows)
        if (row->option && same_option(row->option, argument))
            return row;
    return nullptr;
}

// The kind whose signature the bytes start with, or none.
static const image_kind_row* kind_by_signature(byte_span bytes)
{
    // Null slots are skipped, and the size is tested before memcmp so a short input is not read
    // past its end. Lengths come from strlen, so a signature cannot contain a zero byte.
    for (const image_kind_row* row : kind_rows)
        for (const char* signature : row->signatures)
            if (signature && bytes.size() >= std::strlen(signature) &&
                std::memcmp(bytes.data(), signature, std::strlen(signature)) == 0)
                return row;
    return nullptr;
}

// The kind whose extension ends the name, letter case ignored, or none.
static const image_kind_row* kind_by_extension(std::string_view name)
{
    for (const image_kind_row* row : kind_rows) {
        if (!row->extension)
            continue;
        std::string_view extension = row->extension;
        // The name must be longer than the extension, which keeps the subtraction from wrapping
        // and means a file called just ".tap" does not match. For "GAME.TAP" the last 4 of 8
        // characters are compared.
        if (name.size() > extension.size() && same_option(extension, name.substr(name.size() - extension.size())))
            return row;
    }
    return nullptr;
}

void take_kind_word(const image_kind_row& row, image_settings& settings)
{
    if (row.role == word_role::plain_base) {
        settings.base_address = row.base_address;
        settings.plain_kind = row.kind;
        settings.base_chosen = true;
    } else {
        settings.kind = row.kind;
    }
}

size_t longest_signature()
{
    size_t longest = 0;
    for (const image_kind_row* row : kind_rows)
        for (const char* signature : row->signatures)
            if (signature)
                longest = std::max(longest, std::strlen(signature));
    return longest;
}

const image_kind_row* kind_told_by_file(const char* name, byte_span first_bytes)
{
    const image_kind_row* told = kind_by_signature(first_bytes);
    return told || !name ? told : kind_by_extension(name);
}

void settle_kind(image_settings& settings, const char* name, byte_span first_bytes)
{
    bool kind_word = settings.kind != image_kind::plain;
    if (!kind_word && !settings.base_chosen) {
        if (const image_kind_row* told = kind_told_by_file(name, first_bytes))
            take_kind_word(*told, settings);
        return;
    }
    const image_kind_row& runs = row_for(settings);
    if (runs.kind == image_kind::plain)
        return;  // -b: a raw image, as asked
    // a signature says what the file is; a name only where no base word chose the reading
    const image_kind_row* looks = kind_by_signature(first_bytes);
    if (looks && looks->kind == runs.also_reads)
        return;  // -tap reads a .TZX file as one
    if (!looks && name && runs.role != word_role::plain_base)
        looks = kind_by_extension(name);
    if (!looks || looks->kind == runs.kind)
        return;
    write_message("Warning: %s looks like a %s file; %s reads it as one\n", name ? name : "standard input", looks->shown,
                  looks->option);
}

bool settle_image_kind(image_settings& settings, const char* name, input_stream& image)
{
    settle_kind(settings, name, fill_input(image, longest_signature()));
    return kind_supported(settings.kind);
}

std::string usage_line(std::string_view word, std::string_view help, size_t width)
{
    std::string line(1, ' ');
    line.append(word);
    line += ':';
    // At least one space follows the colon even when the word overruns width. With width 8, "
    // -tap:" has 6 characters and gets 2 spaces.
    line.resize(std::max(width, line.size() + 1), ' ');
    // Each pass adds one line of help, and the piece without a newline after it is the last. Empty
    // help still gives one line, and a trailing newline would add a line of only spaces.
    for (size_t at = 0;;) {
        size_t end = help.find('\n', at);
        line.append(help.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        line += '\n';
        if (end == std::string_view::npos)
            return line;
        line.append(width, ' ');
        at = end + 1;
    }
}

std::string kind_usage_lines(bool in_first_usage, size_t width)
{
    std::string lines;
    // A row without an option, such as the plain one, has no word to show and is left out of both
    // texts.
    for (const image_kind_row* row : kind_rows)
        if (row->option && row->in_first_usage == in_first_usage)
            lines += usage_line(row->option, row->help, width);
    return lines;
}

}  // namespace mendle
