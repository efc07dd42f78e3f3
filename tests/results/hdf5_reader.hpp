#pragma once
// An independent reader of HDF5 files for the tests: the library's C interface only, none
// of the program's own HDF5 code.
#include <hdf5.h>

#include <string>
#include <vector>

namespace ardvane::testing {

// A file opened read-only for the life of the object.
class H5Reader {
public:
    explicit H5Reader(const std::string& name) { id_ = H5Fopen(name.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT); }
    ~H5Reader() {
        if (id_ >= 0) H5Fclose(id_);
    }
    H5Reader(const H5Reader&) = delete;
    H5Reader& operator=(const H5Reader&) = delete;
    bool ok() const { return id_ >= 0; }
    hid_t id() const { return id_; }

    bool exists(const std::string& path) const {
        std::size_t pos = 0;
        while (true) {
            const std::size_t slash = path.find('/', pos);
            if (H5Lexists(id_, path.substr(0, slash).c_str(), H5P_DEFAULT) <= 0) return false;
            if (slash == std::string::npos) return true;
            pos = slash + 1;
        }
    }

    // Dimensions of a dataset in the library's (row-major) order.
    std::vector<hsize_t> dims(const std::string& path) const {
        const hid_t ds = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
        const hid_t space = H5Dget_space(ds);
        std::vector<hsize_t> d(static_cast<std::size_t>(H5Sget_simple_extent_ndims(space)));
        H5Sget_simple_extent_dims(space, d.data(), nullptr);
        H5Sclose(space);
        H5Dclose(ds);
        return d;
    }

    // All elements in row-major order, converted by the library to the memory type of T.
    template <class T>
    std::vector<T> values(const std::string& path, hid_t mem_type) const {
        std::size_t n = 1;
        for (hsize_t d : dims(path)) n *= static_cast<std::size_t>(d);
        std::vector<T> v(n);
        const hid_t ds = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
        H5Dread(ds, mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
        H5Dclose(ds);
        return v;
    }
    std::vector<double> doubles(const std::string& path) const { return values<double>(path, H5T_NATIVE_DOUBLE); }

    // The stored type of a dataset: whether it equals `type` (H5T_STD_U16LE, H5T_IEEE_F32LE, ...).
    bool stored_as(const std::string& path, hid_t type) const {
        const hid_t ds = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
        const hid_t t = H5Dget_type(ds);
        const bool same = H5Tequal(t, type) > 0;
        H5Tclose(t);
        H5Dclose(ds);
        return same;
    }

    // Fixed-length texts of a string dataset, each of the stored size.
    std::vector<std::string> texts(const std::string& path) const {
        const hid_t ds = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
        const hid_t t = H5Dget_type(ds);
        const std::size_t size = H5Tget_size(t);
        std::size_t n = 1;
        for (hsize_t d : dims(path)) n *= static_cast<std::size_t>(d);
        std::string buf(n * size, '\0');
        H5Dread(ds, t, H5S_ALL, H5S_ALL, H5P_DEFAULT, buf.data());
        H5Tclose(t);
        H5Dclose(ds);
        std::vector<std::string> out;
        for (std::size_t k = 0; k < n; ++k) out.push_back(buf.substr(k * size, size));
        return out;
    }

    bool has_attribute(const std::string& object, const std::string& name) const {
        return H5Aexists_by_name(id_, object.c_str(), name.c_str(), H5P_DEFAULT) > 0;
    }
    double attr_double(const std::string& object, const std::string& name) const {
        double v = 0.0;
        read_attr(object, name, H5T_NATIVE_DOUBLE, &v);
        return v;
    }
    int attr_int(const std::string& object, const std::string& name) const {
        int v = 0;
        read_attr(object, name, H5T_NATIVE_INT, &v);
        return v;
    }
    // A text attribute with its stored size; `space_padded` tells its padding.
    std::string attr_text(const std::string& object, const std::string& name, bool* space_padded = nullptr) const {
        const hid_t a = H5Aopen_by_name(id_, object.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
        const hid_t t = H5Aget_type(a);
        std::string buf(H5Tget_size(t), '\0');
        H5Aread(a, t, buf.data());
        if (space_padded) *space_padded = H5Tget_strpad(t) == H5T_STR_SPACEPAD;
        H5Tclose(t);
        H5Aclose(a);
        return buf;
    }

private:
    void read_attr(const std::string& object, const std::string& name, hid_t mem, void* out) const {
        const hid_t a = H5Aopen_by_name(id_, object.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
        H5Aread(a, mem, out);
        H5Aclose(a);
    }
    hid_t id_ = -1;
};

}  // namespace ardvane::testing
