# Prints a workbook's sheets, and each cell of the first sheet with its type,
# as JSON: {"sheets": [...], "rows": [[[type, value], ...], ...]}.
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
rows = []
for row in sheet.iter_rows():
    out = []
    for cell in row:
        v = cell.value
        if v is None:
            out.append(["none", ""])
        elif isinstance(v, bool):
            out.append(["bool", "True" if v else "False"])
        elif hasattr(v, "isoformat"):
            out.append(["date", v.isoformat(sep=" ") if hasattr(v, "hour") else v.isoformat()])
        elif isinstance(v, (int, float)):
            out.append(["number", repr(float(v))])
        else:
            out.append(["text", str(v)])
    rows.append(out)
print(json.dumps({"sheets": book.sheetnames, "rows": rows}))
