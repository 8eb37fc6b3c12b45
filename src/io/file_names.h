#pragma once

#include <QByteArray>
#include <QString>

// File names as texts. An HDFS name is "hdfs:" in any letter case, a path, and options that each follow a '|'.
namespace brisvane {

bool isHdfsName(QStringView name);
// The path of an HDFS name as the HDFS plug-in wants it, without and with the options.
QByteArray hdfsPath(QStringView name);
QByteArray hdfsPathWithOptions(QStringView name);

// Appends to the name, or to the path of an HDFS name.
QString insertBeforeHdfsOptions(const QString& name, const QString& suffix);

// Where the last extension of the name's last component begins; the end of the path when there is none.
qsizetype extensionStart(const QString& name);

// Makes a cell's value safe inside a file name. Distinct values give distinct pieces: path separators, '|', '%',
// control characters and lone surrogates are percent-encoded, as is a value of dots alone.
QString encodeFileNamePiece(QStringView value);

}  // namespace brisvane
