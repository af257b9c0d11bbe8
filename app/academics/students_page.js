// Feature entry: registers its pages at import (being written).
