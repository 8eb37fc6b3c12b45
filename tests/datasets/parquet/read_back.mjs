// Prints a Parquet file as another reader sees it: its row groups, the schema of its leaves, then its rows.
// Usage: node read_back.mjs FILE
import { pathToFileURL } from 'node:url'

const cache = process.env.XDG_CACHE_HOME || `${process.env.HOME}/.cache`
const hyparquet = await import(pathToFileURL(`${cache}/brisvane-npm/node_modules/hyparquet/src/node.js`))

const file = await hyparquet.asyncBufferFromFile(process.argv[2])
const metadata = await hyparquet.parquetMetadataAsync(file)
const leaves = metadata.schema.slice(1)
const rows = await hyparquet.parquetReadObjects({ file, utf8: true })

const text = (value) => value === null || value === undefined ? '\\N' : String(value)
console.log(`${metadata.created_by} groups=${metadata.row_groups.map((group) => group.num_rows).join(',')}`)
console.log(leaves.map((leaf) => `${leaf.name}:${leaf.type}:${leaf.repetition_type}:${leaf.converted_type ?? ''}`).join('\t'))
for (const row of rows) console.log(leaves.map((leaf) => text(row[leaf.name])).join('\t'))
