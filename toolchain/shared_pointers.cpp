// What a shared object made by std::make_shared answers when asked for its deleter by type.
// The program is compiled without run-time type information, so the library's object asks
// std::_Sp_make_shared_tag::_S_eq instead of comparing with typeid; the library defines it in
// its shared-pointer object, and with it brings that object's pool of sixteen mutexes (1 KiB
// of data), its hash of bytes and std::bad_weak_ptr: some 2.5 KiB of a 32-bit build. Defined
// here, in the program's own objects, it is found before the library's, which is then left
// out. Should anything else of that object be needed (std::weak_ptr::lock failing, the atomic
// shared-pointer functions), the link fails with both defining it: loud, never silent.
//
// Only std::get_deleter asks, and without run-time type information it never does (it
// answers "no deleter" at once): the answer is the one the library itself gives when it is
// built without type information, "not the tag".
#include <memory>

namespace std {

bool _Sp_make_shared_tag::_S_eq(const type_info&) noexcept { return false; }

}  // namespace std
