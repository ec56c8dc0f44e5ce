# The video service's reply to an upload names the video in its first "id" element.
<*TEXT=<id>*>
<*VALUE=id*>
<*TEXT=</id>*>
