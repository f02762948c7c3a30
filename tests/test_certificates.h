// Certificates for the TLS tests, made by openssl in a test's folder: two
// CAs, "ca" and "other" (ca.crt, other.crt), and a certificate for
// 127.0.0.1 signed by the first (server.key and the named file).
#pragma once

#include "run_program.h"

#include <string>
#include <vector>

inline bool makeTestCertificates(const std::string& folder, const std::string& serverCertificate)
{
    const auto openssl = [&](std::vector<std::string> args) {
        return runProgram("/usr/bin/openssl", args, folder).status == 0;
    };
    for (const char* ca : {"ca", "other"}) {
        if (!openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", std::string(ca) + ".key", "-out",
                      std::string(ca) + ".crt", "-days", "2", "-subj", std::string("/CN=") + ca}))
            return false;
    }
    writeWholeFile(folder + "/san.cnf", "subjectAltName=IP:127.0.0.1\n");
    return openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                    "/CN=127.0.0.1"}) &&
           openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                    serverCertificate, "-days", "2", "-extfile", "san.cnf"});
}
