/*
 * Reads and writes Parquet metadata structures over a Thrift protocol, led by the field list in
 * Fields<T>::info instead of code for each structure. readMetadata() and writeMetadata() are the
 * way in. Below them, readStructure() and writeStructure() walk the fields and pick a readValue()
 * or writeValue() overload by the type of each member, and those overloads lead back to the
 * structure functions for nested structures and lists. Failures travel up as exceptions until the
 * two outer functions turn Thrift's into a Failure, and the byte counts are summed on the way.
 */
#pragma once

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TProtocolException.h>

#include <bitset>
#include <new>
#include <tuple>
#include <utility>

#include "core/status.h"
#include "datasets/parquet/parquet_metadata.h"
#include "datasets/parquet/parquet_transports.h"

// Reading and writing of the metadata structures over the compact protocol, as their field lists say.
namespace brisvane::parquet {
namespace detail {

using apache::thrift::protocol::TType;

// A structure that has a list of fields.
template <class T>
concept Described = requires {
    Fields<T>::info;
};

// Maps a member's type to the Thrift type announced for it. The general template has no body, so a
// field of an unmapped type does not compile.
template <class T>
struct WireType;
template <>
struct WireType<std::int32_t> : std::integral_constant<TType, apache::thrift::protocol::T_I32> {};
template <>
struct WireType<std::int64_t> : std::integral_constant<TType, apache::thrift::protocol::T_I64> {};
template <>
struct WireType<bool> : std::integral_constant<TType, apache::thrift::protocol::T_BOOL> {};
template <>
struct WireType<std::string> : std::integral_constant<TType, apache::thrift::protocol::T_STRING> {};
// Announced like a string, so that the field is recognized on reading although its content is
// thrown away.
template <>
struct WireType<DroppedBytes> : std::integral_constant<TType, apache::thrift::protocol::T_STRING> {};
template <>
struct WireType<FirstEncoding> : std::integral_constant<TType, apache::thrift::protocol::T_LIST> {};
template <class T>
struct WireType<gshim_ptr_array<T>> : std::integral_constant<TType, apache::thrift::protocol::T_LIST> {};
// Whether a value is set does not show in the type: an unset field is simply absent from the
// stream.
template <class T>
struct WireType<Optional<T>> : WireType<T> {};
template <Described T>
struct WireType<T> : std::integral_constant<TType, apache::thrift::protocol::T_STRUCT> {};

// Decides two things: whether a field may be missing on reading, and whether it can be left out on
// writing.
template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<Optional<T>> = true;

// Each of these answers the bytes it has consumed or produced, and throws on failure.
template <class Protocol, class Structure>
std::uint32_t readStructure(Protocol& protocol, Structure& structure);
template <class Protocol, class Structure>
std::uint32_t writeStructure(Protocol& protocol, const Structure& structure);
// These overloads call one another, so they are declared before the bodies. Ordinary lookup in a
// template sees only what stands above it, and lookup by argument does not make up for that:
// gshim_ptr_array, for one, lives in brisvane and not in detail.
template <class Protocol, class Element>
std::uint32_t readValue(Protocol& protocol, gshim_ptr_array<Element>& list);
template <class Protocol, class T>
std::uint32_t readValue(Protocol& protocol, Optional<T>& field);
template <class Protocol, Described Structure>
std::uint32_t readValue(Protocol& protocol, Structure& structure);
template <class Protocol, class Element>
std::uint32_t writeValue(Protocol& protocol, const gshim_ptr_array<Element>& list);
template <class Protocol, Described Structure>
std::uint32_t writeValue(Protocol& protocol, const Structure& structure);

template <class Protocol>
std::uint32_t readValue(Protocol& protocol, std::int32_t& value) {
    return protocol.readI32(value);
}
template <class Protocol>
std::uint32_t readValue(Protocol& protocol, std::int64_t& value) {
    return protocol.readI64(value);
}
// In the compact protocol a Boolean field has its value in the field header, so this call may
// consume no further bytes.
template <class Protocol>
std::uint32_t readValue(Protocol& protocol, bool& value) {
    return protocol.readBool(value);
}
template <class Protocol>
std::uint32_t readValue(Protocol& protocol, std::string& value) {
    return protocol.readBinary(value);
}
// Moves past the bytes and keeps none of them; the field still counts as present.
template <class Protocol>
std::uint32_t readValue(Protocol& protocol, DroppedBytes& /*value*/) {
    return protocol.skip(apache::thrift::protocol::T_STRING);
}

// Each element starts from the defaults of its type, so nothing carries over from the one before.
// Strings have no field list and are read directly.
template <class Protocol, class Element>
std::uint32_t readElement(Protocol& protocol, gshim_object<Element>& element) {
    element = gshim_object_new<Element>();
    if constexpr (std::is_same_v<Element, std::string>) {
        return protocol.readBinary(*element);
    } else {
        return readStructure(protocol, *element);
    }
}

// The element type that a list announces is not looked at: elements of another type fail to read.
template <class Protocol, class Element>
std::uint32_t readValue(Protocol& protocol, gshim_ptr_array<Element>& list) {
    TType type{};
    std::uint32_t count = 0;
    std::uint32_t bytes = protocol.readListBegin(type, count);
    // If the same field occurs twice in a structure, the later list replaces the earlier one.
    list.clear();
    // The count is only what the input claims, so no room is reserved for it; the list grows with
    // the elements that were really read.
    for (std::uint32_t i = 0; i < count; ++i) {
        gshim_object<Element> element;
        bytes += readElement(protocol, element);
        list.add(std::move(element));
    }
    return bytes + protocol.readListEnd();
}

// Keeps the first entry but reads them all, or the protocol would not stand at the end of the
// list: 4, 0, 3 leaves 4. An empty list leaves the value as it was.
template <class Protocol>
std::uint32_t readValue(Protocol& protocol, FirstEncoding& encodings) {
    TType type{};
    std::uint32_t count = 0;
    std::uint32_t bytes = protocol.readListBegin(type, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t encoding = 0;
        bytes += protocol.readI32(encoding);
        if (i == 0) encodings.value = encoding;
    }
    return bytes + protocol.readListEnd();
}

template <class Protocol, class T>
std::uint32_t readValue(Protocol& protocol, Optional<T>& field) {
    const std::uint32_t bytes = readValue(protocol, field.value);
    // Set only after the value has been read, so an exception does not mark a half-read value as
    // present.
    field.isSet = true;
    return bytes;
}

template <class Protocol, Described Structure>
std::uint32_t readValue(Protocol& protocol, Structure& structure) {
    return readStructure(protocol, structure);
}

template <class Protocol>
std::uint32_t writeValue(Protocol& protocol, std::int32_t value) {
    return protocol.writeI32(value);
}
template <class Protocol>
std::uint32_t writeValue(Protocol& protocol, std::int64_t value) {
    return protocol.writeI64(value);
}
// For a Boolean field the compact protocol holds the header back and writes it here, together with
// the value.
template <class Protocol>
std::uint32_t writeValue(Protocol& protocol, bool value) {
    return protocol.writeBool(value);
}
template <class Protocol>
std::uint32_t writeValue(Protocol& protocol, const std::string& value) {
    return protocol.writeBinary(value);
}
// The dropped content is gone, so an empty string stands in for it and the field stays present.
template <class Protocol>
std::uint32_t writeValue(Protocol& protocol, DroppedBytes /*value*/) {
    return protocol.writeBinary(std::string());
}

// Only the first encoding was kept, so the list has one entry however many were read.
template <class Protocol>
std::uint32_t writeValue(Protocol& protocol, const FirstEncoding& encodings) {
    return protocol.writeListBegin(apache::thrift::protocol::T_I32, 1) + protocol.writeI32(encodings.value) +
           protocol.writeListEnd();
}

template <class Protocol, class Element>
std::uint32_t writeValue(Protocol& protocol, const gshim_ptr_array<Element>& list) {
    constexpr TType type = WireType<Element>::value;
    // An empty list is written too, with a count of 0; only an Optional member can be left out.
    std::uint32_t bytes = protocol.writeListBegin(type, static_cast<std::uint32_t>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        if constexpr (std::is_same_v<Element, std::string>) {
            bytes += protocol.writeBinary(list[i]);
        } else {
            bytes += writeStructure(protocol, list[i]);
        }
    }
    return bytes + protocol.writeListEnd();
}

template <class Protocol, Described Structure>
std::uint32_t writeValue(Protocol& protocol, const Structure& structure) {
    return writeStructure(protocol, structure);
}

template <class Protocol, class Structure>
std::uint32_t readStructure(Protocol& protocol, Structure& structure) {
    using apache::thrift::protocol::TProtocolException;
    // Counts the nesting while this call lasts, so input that is nested too deeply ends in an
    // exception instead of using up the stack.
    apache::thrift::protocol::TInputRecursionTracker depth(protocol);
    constexpr auto& info = Fields<Structure>::info;
    constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(info.fields)>;

    std::string name;
    std::uint32_t bytes = protocol.readStructBegin(name);
    // Indexed by a field's place in the list, not by its id.
    std::bitset<kFieldCount + 1> seen;
    for (;;) {
        TType type{};
        std::int16_t id = 0;
        bytes += protocol.readFieldBegin(name, type, id);
        if (type == apache::thrift::protocol::T_STOP) break;
        bool known = false;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            [[maybe_unused]] const auto readIfItIs = [&](std::size_t index, const auto& field) {
                using Member = std::remove_cvref_t<decltype(structure.*field.member)>;
                // Id and wire type must both match. A field with a known id but another type, such
                // as a 64-bit integer for a 32-bit member, is left unread here and skipped below,
                // and if it is required the final check reports it as missing.
                if (known || field.id != id || WireType<Member>::value != type) return;
                known = true;
                bytes += readValue(protocol, structure.*field.member);
                seen.set(index);
            };
            (readIfItIs(I, std::get<I>(info.fields)), ...);
        }
        (std::make_index_sequence<kFieldCount>());
        // Skipping by the announced type lets files with additional fields still be read.
        if (!known) bytes += protocol.skip(type);
        bytes += protocol.readFieldEnd();
    }
    bytes += protocol.readStructEnd();

    [&]<std::size_t... I>(std::index_sequence<I...>) {
        [[maybe_unused]] const auto check = [&](std::size_t index, const auto& field) {
            using Member = std::remove_cvref_t<decltype(structure.*field.member)>;
            // Absence shows only once the whole structure has been read, since fields may come in
            // different orders. A missing Optional field just stays unset.
            if (!isOptional<Member> && !seen.test(index)) {
                throw TProtocolException(TProtocolException::INVALID_DATA,
                                         std::string(info.name) + " has no " + field.name);
            }
        };
        (check(I, std::get<I>(info.fields)), ...);
    }
    (std::make_index_sequence<kFieldCount>());
    return bytes;
}

template <class Protocol, class Structure>
std::uint32_t writeStructure(Protocol& protocol, const Structure& structure) {
    apache::thrift::protocol::TOutputRecursionTracker depth(protocol);
    constexpr auto& info = Fields<Structure>::info;
    std::uint32_t bytes = protocol.writeStructBegin(info.name);
    std::apply(
        [&](const auto&... field) {
            // Fields go out in list order. While the ids rise by at most 15, the compact protocol
            // fits the step into the header byte; other steps take a longer form.
            [[maybe_unused]] const auto writeField = [&](const auto& each) {
                const auto& member = structure.*each.member;
                using Member = std::remove_cvref_t<decltype(member)>;
                // Has to be decided at compile time, because other members have no isSet to ask
                // for.
                if constexpr (isOptional<Member>) {
                    // Leaves only the lambda for this field; the fold goes on with the next one.
                    if (!member.isSet) return;
                    bytes += protocol.writeFieldBegin(each.name, WireType<Member>::value, each.id);
                    bytes += writeValue(protocol, member.value);
                } else {
                    bytes += protocol.writeFieldBegin(each.name, WireType<Member>::value, each.id);
                    bytes += writeValue(protocol, member);
                }
                bytes += protocol.writeFieldEnd();
            };
            (writeField(field), ...);
        },
        info.fields);
    return bytes + protocol.writeFieldStop() + protocol.writeStructEnd();
}

}  // namespace detail

// Reads a structure from where the protocol stands: the bytes consumed, or why it could not.
template <class Protocol, class Structure>
Result<std::uint32_t> readMetadata(Protocol& protocol, Structure& structure) {
    // Catches Thrift's exceptions only, so others, such as std::bad_alloc, pass through to the
    // caller. After a failure the structure may be partly filled.
    try {
        return detail::readStructure(protocol, structure);
    } catch (const apache::thrift::TException& exception) {
        return Failure{QString::fromUtf8(exception.what())};
    }
}

// Writes a structure: the bytes produced, or why it could not.
template <class Protocol, class Structure>
Result<std::uint32_t> writeMetadata(Protocol& protocol, const Structure& structure) {
    // What the protocol was given before a failure is not taken back, so the output may end within
    // a structure.
    try {
        return detail::writeStructure(protocol, structure);
    } catch (const apache::thrift::TException& exception) {
        return Failure{QString::fromUtf8(exception.what())};
    }
}

}  // namespace brisvane::parquet
